// Transposed direct form II through the filter's block form: the amplifier's
// inter-stage filters run it at two to eight times the host rate.

#include "dsp/IIRFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

template <int N>
void filterBlock(benchmark::State& state)
{
    // A stable prototype: N poles spread between 100 Hz and 5 kHz.
    Vantor::IIRFilter<double, N, Vantor::TDFII, 0> filter(176400.0f);
    double den[N + 1] = {1.0};
    for (int p = 0; p < N; ++p)
    {
        const double tau = 1.0 / (2.0 * 3.141592653589793 * (100.0 + 4900.0 * p / N));
        for (int k = p + 1; k >= 1; --k)
            den[k] += den[k - 1] * tau;
    }
    for (int k = 0; k <= N; ++k)
    {
        filter.analogDenominator[k] = den[k];
        filter.analogNumerator[k] = k == 1 ? den[1] : 0.0;
    }
    filter.updateCoefficients();

    const int blockSize = static_cast<int>(state.range(0));
    std::vector<double> input(static_cast<size_t>(blockSize)), output(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.01 * static_cast<double>(i));

    for (auto _ : state)
    {
        filter.processBlock(input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
}

BENCHMARK_TEMPLATE(filterBlock, 2)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(filterBlock, 3)->Arg(512);
BENCHMARK_TEMPLATE(filterBlock, 4)->Arg(512);
BENCHMARK_TEMPLATE(filterBlock, 5)->Arg(512);

} // namespace
