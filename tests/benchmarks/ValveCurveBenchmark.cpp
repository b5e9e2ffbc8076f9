// Valve characteristic evaluation: the power amplifier evaluates two curves per
// sample at up to eight times the host rate, the preamplifier up to two per stage.

#include "amp/ValveCurveTables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Times valve curve evaluation on a fixed 4096-point grid that gridSwing builds as a bias plus a
// scaled sine. Each benchmark sums the curve outputs over the whole grid in every iteration and
// reports the work per grid point. The push-pull case evaluates two power-valve curves per point,
// the second on the swing inverted about the bias. The preamplifier case evaluates one stage's
// plate and voltage curves on the same input.
std::vector<double> gridSwing(std::size_t n, double bias, double amplitude)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = bias + amplitude * std::sin(0.001 * static_cast<double>(i));
    return v;
}

void pushPullPair(benchmark::State& state)
{
    const Vantor::ValveCurve& a = Vantor::ValveCurveTables::powerValve(0, 0);
    const Vantor::ValveCurve& b = Vantor::ValveCurveTables::powerValve(0, 1);
    const std::vector<double> grid = gridSwing(4096, -45.0, 60.0);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : grid)
            sum += a.evaluate(x) - b.evaluate(-1.020117 * (x + 45.0) - 45.0);
        // Handing the sum to DoNotOptimize keeps the compiler from dropping the curve evaluations
        // as dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(grid.size()));
}
BENCHMARK(pushPullPair);

void preampStage(benchmark::State& state)
{
    const Vantor::ValveCurve& p = Vantor::ValveCurveTables::preamp(Vantor::ValveCurveTables::Preamp::stage4APlate);
    const Vantor::ValveCurve& v = Vantor::ValveCurveTables::preamp(Vantor::ValveCurveTables::Preamp::stage4AVoltage);
    const std::vector<double> grid = gridSwing(4096, -1.57, 6.0);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : grid)
            sum += p.evaluate(x) + v.evaluate(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(grid.size()));
}
BENCHMARK(preampStage);

} // namespace
