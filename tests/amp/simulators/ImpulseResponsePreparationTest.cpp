// Preparation of the built-in responses for a rate: lengths, copies,
// conversion and the magnitude-sum normalisation, and the process-wide store
// that prepares each distinct response once per rate.

#include "amp/simulators/ImpulseResponsePreparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace Vantor;
using IRs = BuiltInImpulseResponses;

namespace
{
const double pi = 3.14159265358979323846;

double magnitudeSum(const std::vector<float>& h)
{
    double s = 0.0;
    for (float x : h)
        s += std::fabs(static_cast<double>(x));
    return s;
}

std::vector<IRs::Table> tablesOf(IRs::Set set, IRs::Side side)
{
    std::vector<IRs::Table> tables;
    for (int m = 0; m < IRs::getNumModels(set); ++m)
        tables.push_back(IRs::getTable(set, side, m));
    return tables;
}

std::vector<int> preparedLengths(IRs::Set set, IRs::Side side, float rate)
{
    std::vector<int> lengths;
    for (const IRs::Table& t : tablesOf(set, side))
        lengths.push_back(
            static_cast<int>(PreparedImpulseResponses::get(t.samples, t.length, t.sampleRate, rate)->size()));
    return lengths;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

TEST(ImpulseResponsePreparation, LengthsAt44100)
{
    const std::vector<int> cabinet = {184, 121, 216, 1659, 139, 401, 347, 487, 883, 182, 347,
                                      215, 219, 152, 209,  453, 487, 920, 883, 143, 279, 147};
    EXPECT_EQ(cabinet, preparedLengths(IRs::Set::cabinet, IRs::Side::left, 44100.0f));
    EXPECT_EQ((std::vector<int>{451, 883, 883, 883, 883, 883, 883, 883, 883}),
              preparedLengths(IRs::Set::impedanceCurve, IRs::Side::left, 44100.0f));
    const std::vector<int> eq = {148, 137, 194, 111, 305, 413, 3765, 76, 148, 148, 145, 152, 141};
    EXPECT_EQ(eq, preparedLengths(IRs::Set::eqCurve, IRs::Side::left, 44100.0f));
    EXPECT_EQ(eq, preparedLengths(IRs::Set::eqCurve, IRs::Side::right, 44100.0f));
}

TEST(ImpulseResponsePreparation, At48000OnlyThe44100RecordingsAreConverted)
{
    for (IRs::Side side : {IRs::Side::left, IRs::Side::right})
    {
        const auto tables = tablesOf(IRs::Set::cabinet, side);
        const auto lengths = preparedLengths(IRs::Set::cabinet, side, 48000.0f);
        for (size_t m = 0; m < tables.size(); ++m)
        {
            const int expected = m == 17 ? 1002 : m == 19 ? 156 : tables[m].length;
            EXPECT_EQ(expected, lengths[m]) << "cabinet model " << m;
        }
    }
    for (IRs::Set set : {IRs::Set::impedanceCurve, IRs::Set::eqCurve})
    {
        const auto tables = tablesOf(set, IRs::Side::left);
        const auto lengths = preparedLengths(set, IRs::Side::left, 48000.0f);
        for (size_t m = 0; m < tables.size(); ++m)
            EXPECT_EQ(tables[m].length, lengths[m]) << m;
    }
}

TEST(ImpulseResponsePreparation, LengthRuleIsTruncatedProductPlusOne)
{
    struct Case
    {
        int length;
        float recorded;
        float rate;
        int expected;
    };
    const Case cases[] = {
        {200, 48000.0f, 96000.0f, 401},   // whole product 400, plus one
        {200, 48000.0f, 44100.0f, 184},   //
        {960, 48000.0f, 44100.0f, 883},   // product exactly 882
        {4097, 48000.0f, 44100.0f, 3765}, //
        {82, 48000.0f, 44100.0f, 76},     //
        {490, 48000.0f, 44100.0f, 451},   //
        {920, 44100.0f, 48000.0f, 1002},  //
        {143, 44100.0f, 48000.0f, 156},   //
        {200, 48000.0f, 48000.0f, 200},   // equal rates: a copy
        {200, 48000.0f, 48000.004f, 201}, // the rate test is exact
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, preparedImpulseResponseLength(c.length, c.recorded, c.rate))
            << c.length << " at " << c.recorded << " -> " << c.rate;

    // Rates that describe nothing prepare nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float rate : {nan, inf, -inf, 0.0f, -48000.0f, 2.0e6f})
        EXPECT_EQ(0, preparedImpulseResponseLength(200, 48000.0f, rate)) << rate;
    EXPECT_EQ(0, preparedImpulseResponseLength(200, 1.0e-30f, 48000.0f));
    EXPECT_EQ(0, preparedImpulseResponseLength(0, 48000.0f, 48000.0f));
    std::vector<float> h(200, 0.5f);
    EXPECT_TRUE(prepareImpulseResponse(h.data(), 200, 48000.0f, nan).empty());
    EXPECT_TRUE(PreparedImpulseResponses::get(h.data(), 200, 48000.0f, 0.0f)->empty());
}

TEST(ImpulseResponsePreparation, EveryPreparedResponseSumsToFour)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (IRs::Set set : {IRs::Set::cabinet, IRs::Set::impedanceCurve, IRs::Set::eqCurve})
            for (int side = 0; side < IRs::getNumSides(set); ++side)
                for (const IRs::Table& t : tablesOf(set, side == 0 ? IRs::Side::left : IRs::Side::right))
                {
                    const auto h = PreparedImpulseResponses::get(t.samples, t.length, t.sampleRate, rate);
                    ASSERT_FALSE(h->empty());
                    // The exact sum is 4 within the rounding of the single-
                    // precision sum the normalisation divides by (n - 1
                    // roundings of at most half an ulp of 4, plus the two
                    // gains). For responses up to a few hundred samples that
                    // is far inside 1e-5; the longest ones reach about 1.2e-5.
                    const double n = static_cast<double>(h->size());
                    EXPECT_NEAR(4.0, magnitudeSum(*h), 4.0 * (n + 2.0) * 0.5 * 1.1920929e-7) << rate << " " << t.length;
                    if (h->size() <= 512)
                    {
                        EXPECT_NEAR(4.0, magnitudeSum(*h), 1e-5) << rate << " " << t.length;
                    }
                }
}

TEST(ImpulseResponsePreparation, NormalisationIsTwoSinglePrecisionGains)
{
    // Sum in single precision in index order, then a gain of 1/sum, then a
    // gain of the target, each rounded. For the target 4 the second gain is
    // exact; with 3 a single gain of 3/sum would round differently, which
    // shows the two steps.
    std::vector<float> x(300);
    unsigned state = 12345u;
    for (float& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.17f;
    }
    float s = 0.0f;
    for (float v : x)
        s += std::fabs(v);
    const float reciprocal = 1.0f / s;
    for (float target : {4.0f, 3.0f})
    {
        bool oneStepWouldDiffer = false;
        auto y = x;
        normaliseMagnitudeSum(y.data(), static_cast<int>(y.size()), target);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float scaled = x[i] * reciprocal;
            const float expected = scaled * target;
            ASSERT_EQ(expected, y[i]) << i;
            oneStepWouldDiffer = oneStepWouldDiffer || (x[i] * (target / s) != expected);
        }
        EXPECT_EQ(target == 3.0f, oneStepWouldDiffer) << target;
        EXPECT_NEAR(target, magnitudeSum(y), 1e-5);
    }
}

TEST(ImpulseResponsePreparation, EqualRatesCopyThenNormalise)
{
    const IRs::Table t = IRs::getTable(IRs::Set::cabinet, IRs::Side::left, 5);
    const auto h = prepareImpulseResponse(t.samples, t.length, t.sampleRate, 48000.0f);
    std::vector<float> expected(t.samples, t.samples + t.length);
    normaliseMagnitudeSum(expected.data(), t.length, 4.0f);
    EXPECT_TRUE(sameBits(expected, h));
}

TEST(ImpulseResponsePreparation, ConversionKeepsABandLimitedSignalAlignedWithItsStart)
{
    // A 1 kHz sine starting at once, recorded at 48 kHz: converted to 44.1
    // and 96 kHz it must be the same sine at the new rate, in phase with the
    // input's start (away from the onset and the end, where the converter's
    // band limit shows).
    for (float rate : {44100.0f, 96000.0f})
    {
        const int length = 4800;
        std::vector<float> x(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            x[size_t(i)] = static_cast<float>(0.5 * std::sin(2.0 * pi * 1000.0 * i / 48000.0));
        const int n = preparedImpulseResponseLength(length, 48000.0f, rate);
        std::vector<float> y(static_cast<size_t>(n), 1.0f);
        resampleImpulseResponse(x.data(), length, y.data(), n, 48000.0f, rate);
        const int margin = static_cast<int>(rate / 50.0f); // 20 ms
        double worst = 0.0;
        for (int i = margin; i < n - margin; ++i)
            worst = std::max(worst, std::fabs(y[size_t(i)] - 0.5 * std::sin(2.0 * pi * 1000.0 * i / rate)));
        EXPECT_LT(worst, 1e-4) << rate;
    }
}

TEST(ImpulseResponsePreparation, StoreSharesOnePreparationPerResponseAndRate)
{
    const IRs::Table t = IRs::getTable(IRs::Set::eqCurve, IRs::Side::left, 6);
    // Two separate copies of the same samples find the same preparation.
    std::vector<float> copy(t.samples, t.samples + t.length);
    const auto a = PreparedImpulseResponses::get(t.samples, t.length, t.sampleRate, 88200.0f);
    const auto b = PreparedImpulseResponses::get(copy.data(), t.length, t.sampleRate, 88200.0f);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_TRUE(sameBits(*a, prepareImpulseResponse(t.samples, t.length, t.sampleRate, 88200.0f)));

    // Other samples, another rate or another recording rate are other entries.
    copy[10] += 1.0f;
    EXPECT_NE(a.get(), PreparedImpulseResponses::get(copy.data(), t.length, t.sampleRate, 88200.0f).get());
    EXPECT_NE(a.get(), PreparedImpulseResponses::get(t.samples, t.length, t.sampleRate, 88200.5f).get());
    EXPECT_NE(a.get(), PreparedImpulseResponses::get(t.samples, t.length, 44100.0f, 88200.0f).get());
}

TEST(ImpulseResponsePreparation, StoreIsSafeFromManyThreads)
{
    // Several instances preparing at once: every thread gets the one
    // preparation of each response.
    const float rate = 32000.0f;
    const int threads = 6;
    const int models = IRs::getNumModels(IRs::Set::impedanceCurve);
    std::vector<std::vector<const std::vector<float>*>> seen(threads);
    const size_t storedBefore = PreparedImpulseResponses::getNumStored();
    std::vector<std::thread> workers;
    for (int k = 0; k < threads; ++k)
        workers.emplace_back(
            [&, k]
            {
                for (int m = 0; m < models; ++m)
                {
                    const int model = (m + k) % models;
                    const IRs::Table t = IRs::getTable(IRs::Set::impedanceCurve, IRs::Side::left, model);
                    seen[size_t(k)].push_back(
                        PreparedImpulseResponses::get(t.samples, t.length, t.sampleRate, rate).get());
                }
            });
    for (auto& w : workers)
        w.join();
    for (int k = 0; k < threads; ++k)
        for (int m = 0; m < models; ++m)
            EXPECT_EQ(seen[0][size_t(m)], seen[size_t(k)][size_t((m - k + models) % models)]);
    // Models 1 to 8 may share samples; at most one entry per model was added.
    EXPECT_LE(PreparedImpulseResponses::getNumStored() - storedBefore, size_t(models));
}
