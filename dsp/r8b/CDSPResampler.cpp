#include "dsp/r8b/CDSPResampler.h"

#include "core/platform/Mutex.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace Vantor
{
namespace r8b
{

namespace
{
// 20·log10(2): dB of attenuation per bit of precision.
constexpr double decibelsPerBit = 6.020599913279624;
// soxr's precision range.
constexpr double minimumPrecisionBits = 16.0;
constexpr double maximumPrecisionBits = 33.0;

bool isUsableRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0;
}

// Designing a converter's filters costs more than a short conversion, so
// converters are kept for reuse: a process-wide pool per configuration,
// guarded by a lock that is held only to take or give back one. A cleared
// converter converts exactly as a new one does.
struct Configuration
{
    double sourceRate;
    double destinationRate;
    double passbandEnd;
    double precisionBits;
    bool linearPhase;
    bool isDouble;

    bool operator==(const Configuration& o) const
    {
        return sourceRate == o.sourceRate && destinationRate == o.destinationRate && passbandEnd == o.passbandEnd &&
               precisionBits == o.precisionBits && linearPhase == o.linearPhase && isDouble == o.isDouble;
    }
};

struct Pool
{
    Platform::Mutex lock;
    std::vector<std::pair<Configuration, soxr_t>> idle;

    ~Pool()
    {
        for (auto& entry : idle)
            soxr_delete(entry.second);
    }
};

Pool& pool()
{
    static Pool p;
    return p;
}

// Converters kept per configuration at most (several threads converting at
// once each need one).
constexpr int maximumIdlePerConfiguration = 4;

soxr_t takeConverter(const Configuration& c)
{
    {
        Pool& p = pool();
        std::lock_guard<Platform::Mutex> guard(p.lock);
        for (auto it = p.idle.begin(); it != p.idle.end(); ++it)
            if (it->first == c)
            {
                soxr_t s = it->second;
                p.idle.erase(it);
                return s;
            }
    }
    const soxr_datatype_t type = c.isDouble ? SOXR_FLOAT64_I : SOXR_FLOAT32_I;
    soxr_io_spec_t io = soxr_io_spec(type, type);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, c.linearPhase ? SOXR_LINEAR_PHASE : SOXR_MINIMUM_PHASE);
    quality.precision = c.precisionBits;
    quality.passband_end = c.passbandEnd;
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t s = soxr_create(c.sourceRate, c.destinationRate, 1, &error, &io, &quality, &runtime);
    if (s != nullptr && error != nullptr)
    {
        soxr_delete(s);
        return nullptr;
    }
    return s;
}

void giveBack(const Configuration& c, soxr_t s, bool usable)
{
    if (usable && soxr_clear(s) == nullptr)
    {
        Pool& p = pool();
        std::lock_guard<Platform::Mutex> guard(p.lock);
        int kept = 0;
        for (const auto& entry : p.idle)
            kept += entry.first == c ? 1 : 0;
        if (kept < maximumIdlePerConfiguration)
        {
            p.idle.emplace_back(c, s);
            return;
        }
    }
    soxr_delete(s);
}
} // namespace

CDSPResampler::CDSPResampler(double source, double destination, int maximumInput, double transitionBand,
                             double attenuation, EDSPFilterPhaseResponse phase)
    : sourceRate(source),
      destinationRate(destination),
      maximumInputLength(maximumInput),
      linearPhase(phase == fprLinearPhase)
{
    // The transition band is a share of the lower rate's band: it ends the
    // pass band that much below the lower Nyquist frequency (2 % -> 0.96).
    double band = std::isfinite(transitionBand) ? transitionBand : 2.0;
    band = std::clamp(band, 0.5, 45.0);
    passbandEnd = 1.0 - 2.0 * band / 100.0;

    double bits = std::isfinite(attenuation) ? attenuation / decibelsPerBit : 30.0;
    precisionBits = std::clamp(std::round(bits), minimumPrecisionBits, maximumPrecisionBits);
}

int CDSPResampler::oneshot(const float* input, int inputLength, float* output, int outputLength) const
{
    return convert(input, inputLength, output, outputLength);
}

int CDSPResampler::oneshot(const double* input, int inputLength, double* output, int outputLength) const
{
    return convert(input, inputLength, output, outputLength);
}

template <typename T>
int CDSPResampler::convert(const T* input, int inputLength, T* output, int outputLength) const
{
    if (output == nullptr || outputLength <= 0)
        return 0;
    std::fill(output, output + outputLength, T(0));
    if (!isUsableRate(sourceRate) || !isUsableRate(destinationRate))
        return 0;
    if (input == nullptr || inputLength < 0)
        inputLength = 0;

    const Configuration configuration{sourceRate,    destinationRate, passbandEnd,
                                      precisionBits, linearPhase,     std::is_same<T, double>::value};
    soxr_t soxr = takeConverter(configuration);
    if (soxr == nullptr)
        return 0;

    const int piece = std::max(1, maximumInputLength > 0 ? maximumInputLength : inputLength);
    std::vector<T> zeros(static_cast<size_t>(piece), T(0));

    size_t written = 0;
    size_t consumed = 0;
    const size_t wanted = static_cast<size_t>(outputLength);
    const size_t available = static_cast<size_t>(inputLength);

    // soxr's own flush stops a little short of the full length, so zeros are
    // fed after the input until the output is full. The guard only stops a
    // converter that yields nothing for a long time (never in practice).
    int idleRounds = 0;
    soxr_error_t error = nullptr;
    while (written < wanted && idleRounds < 10000)
    {
        const T* in = zeros.data();
        size_t inLength = static_cast<size_t>(piece);
        if (consumed < available)
        {
            in = input + consumed;
            inLength = std::min(inLength, available - consumed);
        }

        size_t inDone = 0;
        size_t outDone = 0;
        error = soxr_process(soxr, in, inLength, &inDone, output + written, wanted - written, &outDone);
        if (error != nullptr)
            break;
        if (consumed < available)
            consumed += inDone;
        written += outDone;
        idleRounds = (outDone == 0 && inDone == 0) ? idleRounds + 1 : 0;
    }
    giveBack(configuration, soxr, error == nullptr);

    if (written < wanted)
    {
        std::fill(output, output + outputLength, T(0));
        return 0;
    }
    return outputLength;
}

} // namespace r8b
} // namespace Vantor
