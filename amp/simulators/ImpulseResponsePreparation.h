#pragma once

#include "amp/BuiltInImpulseResponses.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Vantor
{

// The record of one built-in response as a simulator keeps it: its own heap
// copy of the constant table, the length and the recording rate. Each
// simulator nests its own record type (the tag is the simulator); records
// never change after construction.
template <typename Simulator>
class BuiltInIRRecord
{
public:
    explicit BuiltInIRRecord(const BuiltInImpulseResponses::Table& table)
        : samples(table.length > 0 ? new float[static_cast<std::size_t>(table.length)] : nullptr),
          length(table.length > 0 ? table.length : 0),
          sampleRate(table.sampleRate)
    {
        for (int i = 0; i < length; ++i)
            samples[i] = table.samples[i];
    }
    virtual ~BuiltInIRRecord() { delete[] samples; }
    BuiltInIRRecord(const BuiltInIRRecord&) = delete;
    BuiltInIRRecord& operator=(const BuiltInIRRecord&) = delete;

    float* samples;
    int length;
    float sampleRate;
};

// Scales the samples in place so that their magnitudes add up to targetSum:
// the sum accumulated in single precision in index order, then a gain of the
// single-precision reciprocal and a gain of the target, each step rounded to
// single precision.
void normaliseMagnitudeSum(float* samples, int length, float targetSum);

// Writes exactly outputLength samples of the input converted from inputRate
// to outputRate, aligned with the input's start (the resampler's 24-bit
// quality, the whole input in one piece).
void resampleImpulseResponse(const float* input, int inputLength, float* output, int outputLength, float inputRate,
                             float outputRate);

// Largest rate the responses are prepared for; a rate that is no number,
// not above 0 or above this prepares nothing.
constexpr float maximumPreparationRate = 1536000.0f;
bool isUsablePreparationRate(float rate);

// Samples of a response of `length` samples recorded at recordedRate once
// prepared for rate: the length itself when the rates are equal (exact
// single-precision comparison), otherwise trunc(length · (rate / recordedRate))
// + 1 computed in single precision. 0 for an unusable rate or response.
int preparedImpulseResponseLength(int length, float recordedRate, float rate);

// The response prepared for rate: a copy when the rates are equal, otherwise
// the conversion to preparedImpulseResponseLength samples, then normalised to
// a magnitude sum of 4. Empty for an unusable rate or response.
std::vector<float> prepareImpulseResponse(const float* samples, int length, float recordedRate, float rate);

// Process-wide store of prepared responses: a response with the same
// samples, recording rate and target rate is prepared once per process
// (several simulators and plug-in instances share the built-in tables), and
// every caller gets the same samples prepareImpulseResponse gives. Safe from
// any number of threads; never used by the audio thread.
class PreparedImpulseResponses
{
public:
    using Response = std::shared_ptr<const std::vector<float>>;

    static Response get(const float* samples, int length, float recordedRate, float rate);

    // What the store holds (distinct responses and rates, and their bytes).
    static std::size_t getNumStored();
    static std::size_t getStoredBytes();
};

} // namespace Vantor
