// Cost of the real FFT at the sizes the convolver uses (twice its partition
// size) and of the zero-latency convolver on a 2048-sample response.

#include "dsp/FFTConvolver.h"
#include "dsp/OouraFFTProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

void fftForwardInverse(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    Vantor::OouraFFTProcessor fft;
    fft.setSize(n);
    Vantor::SplitComplexBuffer spectrum;
    spectrum.resize(static_cast<int>(n / 2 + 1));
    std::vector<float> signal(n);
    for (size_t i = 0; i < n; ++i)
        signal[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    for (auto _ : state)
    {
        fft.forward(signal.data(), spectrum.real.data, spectrum.imag.data);
        fft.inverse(signal.data(), spectrum.real.data, spectrum.imag.data);
        benchmark::DoNotOptimize(signal.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(fftForwardInverse)->RangeMultiplier(2)->Range(64, 8192);

void convolverOneSecond(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const int rate = 48000;
    std::vector<float> response(2048);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] =
            static_cast<float>(std::exp(-0.003 * static_cast<double>(i)) * std::sin(0.2 * static_cast<double>(i)));
    Vantor::FFTConvolver<float, 1> convolver;
    convolver.init(response.data(), static_cast<int>(response.size()), block, 0.0f);
    std::vector<float> audio(static_cast<size_t>(rate));
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    for (auto _ : state)
    {
        for (int offset = 0; offset + block <= rate; offset += block)
            convolver.process(audio.data() + offset, audio.data() + offset, block);
        benchmark::DoNotOptimize(audio.data());
    }
    state.SetItemsProcessed(state.iterations() * rate);
}
BENCHMARK(convolverOneSecond)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
