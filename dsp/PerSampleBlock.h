#pragma once

namespace Vantor
{

// The block loop of a processor whose block form runs its own per-sample
// rule. The qualified call names that class's processSample, so it is bound
// at compile time: no virtual call per sample, however processSample is
// declared. Input and output may be the same buffer.
template <typename Self, typename T>
void runPerSample(Self& self, const T* input, T* output, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        output[i] = self.Self::processSample(input[i]);
}

} // namespace Vantor
