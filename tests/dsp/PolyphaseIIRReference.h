#pragma once

// The half-band stages in their plainest form, to check the fast kernels bit
// for bit: each allpass section runs over the whole block, one sample after
// another, with y = (u - yPrev) c + uPrev on branch A and branch B, and the
// sections run one after another. Same arithmetic, same order per section, so
// any difference from the stages is a fault of theirs.

#include "dsp/PolyphaseIIR2XResampler.h"

#include <vector>

namespace polyphase_reference
{

// One channel of one stage: coefficients and states in pairs {A, B} per section.
struct Stage
{
    std::vector<double> coefficients, uPrev, yPrev;

    Stage(const double* pairs, int sections)
        : coefficients(pairs, pairs + 2 * sections), uPrev(2 * sections, 0.0), yPrev(2 * sections, 0.0)
    {
    }

    int sections() const { return static_cast<int>(coefficients.size() / 2); }

    void clear()
    {
        uPrev.assign(uPrev.size(), 0.0);
        yPrev.assign(yPrev.size(), 0.0);
    }

    // Section s, lane (0: A, 1: B) over `count` values of `pairs`, in place.
    void runSection(int s, int lane, double* pairs, int count, double outputGain)
    {
        const size_t k = static_cast<size_t>(2 * s + lane);
        for (int i = 0; i < count; ++i)
        {
            const double u = pairs[2 * i + lane];
            const double y = (u - yPrev[k]) * coefficients[k] + uPrev[k];
            uPrev[k] = u;
            yPrev[k] = y;
            pairs[2 * i + lane] = outputGain == 1.0 ? y : y * outputGain;
        }
    }

    // n samples in, 2n out: output[2i] = A(input)[i], output[2i + 1] = B(input)[i].
    std::vector<double> upsample(const double* input, int n)
    {
        std::vector<double> pairs(static_cast<size_t>(2 * n));
        for (int i = 0; i < n; ++i)
            pairs[static_cast<size_t>(2 * i)] = pairs[static_cast<size_t>(2 * i + 1)] = input[i];
        for (int s = 0; s < sections(); ++s)
            for (int lane = 0; lane < 2; ++lane)
                runSection(s, lane, pairs.data(), n, 1.0);
        return pairs;
    }

    // 2m samples in, m out: output[j] = B(input odd)[j - 1] / 2 + A(input even)[j] / 2.
    std::vector<double> downsample(const double* input, int numSamples)
    {
        const int m = numSamples / 2;
        const double carried = 0.5 * yPrev[static_cast<size_t>(2 * sections() - 1)];
        std::vector<double> pairs(input, input + 2 * m);
        for (int s = 0; s < sections(); ++s)
            for (int lane = 0; lane < 2; ++lane)
                runSection(s, lane, pairs.data(), m, s == sections() - 1 ? 0.5 : 1.0);
        std::vector<double> output(static_cast<size_t>(m));
        for (int j = 0; j < m; ++j)
            output[static_cast<size_t>(j)] =
                (j == 0 ? carried : pairs[static_cast<size_t>(2 * j - 1)]) + pairs[static_cast<size_t>(2 * j)];
        return output;
    }
};

} // namespace polyphase_reference
