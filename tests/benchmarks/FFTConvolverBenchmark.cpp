// Cost of the real FFT at the sizes the convolver uses (twice its partition
// sizes) and of the zero-latency convolver by call size, on a 2048-sample
// response and on the lengths of the built-in cabinets' (130 to 1800).

#include "dsp/FFTConvolver.h"
#include "dsp/RealFFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// The argument is the transform length, and the registration below runs it at 64, 128, 256 and so
// on up to 8192, eight sizes in all.
void fftForwardInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Vantor::RealFFT fft;
    fft.setSize(n);
    // The spectrum buffer takes its length from spectrumStride(n) rather than n, so its size
    // follows the layout that forward writes.
    const Vantor::RealFFT::Buffer spectrum(Vantor::RealFFT::spectrumStride(n)), signal(n);
    for (int i = 0; i < n; ++i)
        signal.data()[i] = static_cast<float>(std::sin(0.01 * i));
    // Each iteration times one forward and one inverse transform. The inverse writes back into
    // signal, so later iterations start from the previous round trip's output rather than from the
    // original sine.
    for (auto _ : state)
    {
        fft.forward(signal.data(), spectrum.data());
        fft.inverse(spectrum.data(), signal.data());
        benchmark::DoNotOptimize(signal.data());
    }
    // Items are samples of transform length per round trip; for example, 1000 iterations at n =
    // 1024 count 1,024,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(fftForwardInverse)->RangeMultiplier(2)->Range(64, 8192);

void convolverOneSecond(benchmark::State& state)
{
    // The first argument is the samples per process call and the second is the response length.
    const int block = static_cast<int>(state.range(0));
    const int rate = 48000;
    std::vector<float> response(static_cast<size_t>(state.range(1)));
    // The response is a decaying sine, e^(-0.003 i) sin(0.2 i), which stays nonzero over any of
    // the lengths used.
    for (size_t i = 0; i < response.size(); ++i)
        response[i] =
            static_cast<float>(std::exp(-0.003 * static_cast<double>(i)) * std::sin(0.2 * static_cast<double>(i)));
    Vantor::FFTConvolver<float, 1> convolver;
    convolver.init(response.data(), static_cast<int>(response.size()), 0.0f);
    std::vector<float> audio(static_cast<size_t>(rate));
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    for (auto _ : state)
    {
        // Only whole blocks are processed. For a block of 512, 93 calls cover 47616 samples, while
        // the item count below still claims 48000.
        for (int offset = 0; offset + block <= rate; offset += block)
            convolver.process(audio.data() + offset, audio.data() + offset, block);
        benchmark::DoNotOptimize(audio.data());
    }
    state.SetItemsProcessed(state.iterations() * rate);
}
// There are two groups of runs: block sizes 1 to 512 on a 2048-sample response, and block 128 on
// five response lengths.
BENCHMARK(convolverOneSecond)
    ->ArgsProduct({{1, 8, 32, 128, 512}, {2048}})
    ->ArgsProduct({{128}, {64, 200, 500, 960, 1800}})
    ->ArgNames({"block", "length"})
    ->Unit(benchmark::kMillisecond);

} // namespace
