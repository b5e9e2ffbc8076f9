/*
 * Turns built-in responses into responses for a processing rate and shares them across the
 * process. A response is resampled when its rate differs and is always normalised.
 * PreparedImpulseResponses::get looks a response up by a hash of its samples and rates, then
 * confirms the match byte for byte. It creates an entry under the store's lock and prepares it
 * exactly once outside that lock, so every caller receives the same shared vector.
 */
#include "amp/simulators/ImpulseResponsePreparation.h"

#include "dsp/r8b/CDSPResampler.h"
#include "framework/SpecializedAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace Vantor
{

void normaliseMagnitudeSum(float* samples, int length, float targetSum)
{
    if (samples == nullptr || length < 1)
        return;
    // The sum and both gains stay in single precision, so results repeat bit for bit.
    float sum = 0.0f;
    for (int i = 0; i < length; ++i)
        sum += std::fabs(samples[i]);
    applyGain(1.0f / sum, samples, length);
    applyGain(targetSum, samples, length);
}

void resampleImpulseResponse(const float* input, int inputLength, float* output, int outputLength, float inputRate,
                             float outputRate)
{
    // The third argument is the largest input block the resampler accepts; here it is the whole
    // response, which oneshot converts in one call.
    r8b::CDSPResampler24 resampler(static_cast<double>(inputRate), static_cast<double>(outputRate), inputLength);
    resampler.oneshot<float, float>(input, inputLength, output, outputLength);
    resampler.clear();
}

bool isUsablePreparationRate(float rate)
{
    return std::isfinite(rate) && rate > 0.0f && rate <= maximumPreparationRate;
}

int preparedImpulseResponseLength(int length, float recordedRate, float rate)
{
    if (length < 1 || !isUsablePreparationRate(rate) || !isUsablePreparationRate(recordedRate))
        return 0;
    // This is exact equality: equal rates skip resampling and keep the length.
    if (recordedRate == rate)
        return length;
    // For example, 1000 samples at 48000 prepared for 44100 give a ratio of 0.91875 and a product
    // of 918.75, so the result is 919.
    const float ratio = rate / recordedRate;
    const float product = static_cast<float>(length) * ratio;
    // Both rates lie in (0, maximumPreparationRate]: the product is finite,
    // but a tiny recording rate could still make it absurd.
    if (!(product < 16777216.0f))
        return 0;
    // The extra sample keeps the truncated fractional tail.
    return static_cast<int>(product) + 1;
}

std::vector<float> prepareImpulseResponse(const float* samples, int length, float recordedRate, float rate)
{
    // A null table is treated like an unusable length and yields an empty vector.
    const int n = samples != nullptr ? preparedImpulseResponseLength(length, recordedRate, rate) : 0;
    if (n < 1)
        return {};
    std::vector<float> working(static_cast<std::size_t>(n), 0.0f);
    // Here n equals length, so the whole source is copied.
    if (recordedRate == rate)
        std::memcpy(working.data(), samples, sizeof(float) * static_cast<std::size_t>(n));
    else
        resampleImpulseResponse(samples, length, working.data(), n, recordedRate, rate);
    // Copies are normalised too, so even an unchanged rate rescales the response.
    normaliseMagnitudeSum(working.data(), n, 4.0f);
    return working;
}

namespace
{
// A store entry holds its own copy of the caller's samples, so later lookups compare against that
// copy. The response is written once, under the once_flag.
struct Entry
{
    std::vector<float> source;
    float recordedRate;
    float rate;
    std::once_flag prepared;
    PreparedImpulseResponses::Response response;
};

// The key only narrows the search: get compares the full contents, so a hash collision cannot
// return another response.
std::uint64_t fingerprint(const float* samples, int length, float recordedRate, float rate)
{
    // FNV-1a over the bytes of the samples and both rates.
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* data, std::size_t bytes)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
        {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    mix(samples, sizeof(float) * static_cast<std::size_t>(length));
    mix(&recordedRate, sizeof recordedRate);
    mix(&rate, sizeof rate);
    return h;
}

struct Store
{
    // The lock guards the map only; preparation runs outside it.
    std::mutex lock;
    std::unordered_multimap<std::uint64_t, std::shared_ptr<Entry>> entries;
};

Store& store()
{
    // A function-local static is built on first use, and that initialisation is thread-safe.
    static Store s;
    return s;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

PreparedImpulseResponses::Response PreparedImpulseResponses::get(const float* samples, int length, float recordedRate,
                                                                 float rate)
{
    // Rejected calls get a shared non-null pointer to an empty vector, never nullptr, and nothing
    // is stored.
    static const Response empty = std::make_shared<const std::vector<float>>();
    if (samples == nullptr || preparedImpulseResponseLength(length, recordedRate, rate) < 1)
        return empty;

    const std::uint64_t key = fingerprint(samples, length, recordedRate, rate);
    std::shared_ptr<Entry> entry;
    {
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        const auto range = s.entries.equal_range(key);
        // equal_range yields every entry with this hash; the loop stops at the first full match.
        for (auto it = range.first; it != range.second && entry == nullptr; ++it)
        {
            const Entry& e = *it->second;
            if (e.source.size() == static_cast<std::size_t>(length) && sameBits(e.recordedRate, recordedRate) &&
                sameBits(e.rate, rate) &&
                std::memcmp(e.source.data(), samples, sizeof(float) * static_cast<std::size_t>(length)) == 0)
                entry = it->second;
        }
        // The entry is inserted before it is prepared, so concurrent callers for the same response
        // find it and wait in call_once.
        if (entry == nullptr)
        {
            entry = std::make_shared<Entry>();
            entry->source.assign(samples, samples + length);
            entry->recordedRate = recordedRate;
            entry->rate = rate;
            s.entries.emplace(key, entry);
        }
    }
    // Outside the store's lock: responses of other tables prepare in
    // parallel, callers of the same one wait for the one preparation.
    std::call_once(entry->prepared,
                   [&]
                   {
                       // The caller's length and rates equal the entry's here, because a found
                       // entry matched them bit for bit.
                       entry->response = std::make_shared<const std::vector<float>>(
                           prepareImpulseResponse(entry->source.data(), length, recordedRate, rate));
                   });
    return entry->response;
}

std::size_t PreparedImpulseResponses::getNumStored()
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    // Counts one entry for each distinct combination of samples, recording rate and target rate.
    return s.entries.size();
}

std::size_t PreparedImpulseResponses::getStoredBytes()
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    std::size_t bytes = 0;
    for (const auto& e : s.entries)
    {
        // The prepared length is known without looking at a response that
        // another thread may be preparing.
        const Entry& entry = *e.second;
        const int prepared =
            preparedImpulseResponseLength(static_cast<int>(entry.source.size()), entry.recordedRate, entry.rate);
        // The total counts the Entry struct, the source copy and the prepared samples, even when
        // preparation has not yet finished. It excludes map nodes and shared_ptr control blocks.
        bytes += sizeof(Entry) + (entry.source.size() + static_cast<std::size_t>(prepared)) * sizeof(float);
    }
    return bytes;
}

} // namespace Vantor
