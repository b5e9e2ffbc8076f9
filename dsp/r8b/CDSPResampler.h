#pragma once

// Sample-rate conversion of whole signals at prepare time (built-in impulse
// responses to the host rate). The interface is the one the amplifier code
// was written against; the conversion itself is done by libsoxr.

#include <type_traits>

namespace Vantor
{
namespace r8b
{

enum EDSPFilterPhaseResponse
{
    fprLinearPhase = 0,
    fprMinPhase = 1
};

class CDSPResampler
{
public:
    // transitionBand: percent of the lower rate's spectral space given to the
    // filter's transition; attenuation: stop-band attenuation in dB.
    CDSPResampler(double sourceRate, double destinationRate, int maximumInputLength, double transitionBand = 2.0,
                  double attenuation = 206.91, EDSPFilterPhaseResponse phase = fprLinearPhase);
    virtual ~CDSPResampler() = default;

    // Converts the whole input in pieces of at most the maximum input length,
    // feeding zeros after it, until exactly outputLength samples are written,
    // aligned with the input's start (the filter latency is consumed). Returns
    // the number of samples written: outputLength, or 0 (output zeroed) when
    // the conversion cannot run. Each call has a converter to itself (taken
    // from a process-wide pool of cleared ones with the same settings, whose
    // filters are already designed), so calls from several threads at once
    // are safe.
    int oneshot(const float* input, int inputLength, float* output, int outputLength) const;
    int oneshot(const double* input, int inputLength, double* output, int outputLength) const;

    // The same with the sample types named, as in oneshot<float, float> (...).
    // Input and output share one type here.
    template <typename Tin, typename Tout>
    int oneshot(const Tin* input, int inputLength, Tout* output, int outputLength) const
    {
        static_assert(std::is_same<Tin, Tout>::value &&
                          (std::is_same<Tin, float>::value || std::is_same<Tin, double>::value),
                      "oneshot converts float to float or double to double");
        return oneshot(input, inputLength, output, outputLength);
    }

    // Nothing is kept between calls; present for the callers that clear.
    void clear() {}

    double getSourceRate() const { return sourceRate; }
    double getDestinationRate() const { return destinationRate; }
    int getMaximumInputLength() const { return maximumInputLength; }

private:
    template <typename T>
    int convert(const T* input, int inputLength, T* output, int outputLength) const;

    double sourceRate;
    double destinationRate;
    int maximumInputLength;
    double passbandEnd;
    double precisionBits;
    bool linearPhase;
};

// 24-bit quality: 2.0 % transition band, 180.15 dB attenuation, linear phase.
class CDSPResampler24 : public CDSPResampler
{
public:
    CDSPResampler24(double sourceRate, double destinationRate, int maximumInputLength)
        : CDSPResampler(sourceRate, destinationRate, maximumInputLength, 2.0, 180.15, fprLinearPhase)
    {
    }
};

} // namespace r8b
} // namespace Vantor
