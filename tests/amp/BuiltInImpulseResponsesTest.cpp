// The built-in impulse responses are designed data: these tests check the
// committed tables against what the stages rely on (lengths, rates, shared
// tables, level and onset) and against what every response must be as a
// stage loads it (converted to its rate, scaled to a magnitude sum of 4):
// nothing above 20 kHz, a fade to its end, one loudness per set.  What each
// response sounds like is checked in BuiltInImpulseResponseVoicingsTest.cpp.

#include "amp/ImpulseResponseAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace ir_analysis;

// One row per cabinet model: the length of each side's table, and the rate at which both sides
// were recorded.
struct Expected
{
    int leftLength;
    int rightLength;
    float sampleRate;
};

// Indexed by model number, 22 rows. Models 17 and 19 are recorded at 44.1 kHz and the rest at 48
// kHz. Rows for tables shared across models must agree: for example, left 10 and left 6 are one
// table, and both rows give 377.
const Expected cabinetExpected[] = {
    {200, 200, 48000.0f}, {131, 126, 48000.0f}, {235, 179, 48000.0f}, {1805, 1805, 48000.0f}, {151, 151, 48000.0f},
    {436, 436, 48000.0f}, {377, 246, 48000.0f}, {530, 493, 48000.0f}, {960, 960, 48000.0f},   {198, 135, 48000.0f},
    {377, 377, 48000.0f}, {233, 233, 48000.0f}, {238, 238, 48000.0f}, {165, 165, 48000.0f},   {227, 227, 48000.0f},
    {493, 493, 48000.0f}, {530, 530, 48000.0f}, {920, 920, 44100.0f}, {960, 960, 48000.0f},   {143, 143, 44100.0f},
    {303, 303, 48000.0f}, {159, 159, 48000.0f},
};

// One length per impedance curve model. This set has a single side, so there is no right length.
const int impedanceCurveLengths[] = {490, 960, 960, 960, 960, 960, 960, 960, 960};

// One length per EQ curve model, used for both sides because they share one table. These lengths
// sum to 6,396, and twice that over both sides gives the 12,792 checked below.
const int eqCurveLengths[] = {161, 149, 211, 120, 331, 449, 4097, 82, 161, 160, 157, 165, 153};

// Each set once, for the tests that run over every table of every set.
const Set allSets[] = {Set::cabinet, Set::impedanceCurve, Set::eqCurve};

bool sameSamples(const IRs::Table& a, const IRs::Table& b)
{
    // Compares contents, not addresses. Lengths are checked first, so memcmp reads no further than
    // the length both tables have.
    return a.length == b.length && std::memcmp(a.samples, b.samples, sizeof(float) * a.length) == 0;
}

// Every distinct table of a set once, with the first model and side that plays it.
struct Distinct
{
    IRs::Table table;
    Side side;
    int model;
};

std::vector<Distinct> distinctTables(Set set)
{
    // A table's identity is its samples pointer, so two equal tables at different addresses both
    // appear. Sides run outermost, so a table that both sides share is reported as the lowest
    // left-side model that plays it.
    std::vector<Distinct> out;
    for (Side side : sidesOf(set))
        for (int m = 0; m < IRs::getNumModels(set); ++m)
        {
            const auto t = IRs::getTable(set, side, m);
            if (std::none_of(out.begin(), out.end(), [&](const Distinct& d) { return d.table.samples == t.samples; }))
                out.push_back({t, side, m});
        }
    return out;
}

} // namespace

TEST(BuiltInImpulseResponses, SetsHaveTheirModelsAndSides)
{
    // These are the counts that the literal loop bounds and the expected-value tables in this file
    // assume.
    EXPECT_EQ(IRs::getNumModels(Set::cabinet), 22);
    EXPECT_EQ(IRs::getNumModels(Set::impedanceCurve), 9);
    EXPECT_EQ(IRs::getNumModels(Set::eqCurve), 13);
    EXPECT_EQ(IRs::getNumSides(Set::cabinet), 2);
    EXPECT_EQ(IRs::getNumSides(Set::impedanceCurve), 1);
    EXPECT_EQ(IRs::getNumSides(Set::eqCurve), 2);
}

TEST(BuiltInImpulseResponses, EveryResponseHasItsLengthAndRecordingRate)
{
    for (int m = 0; m < 22; ++m)
    {
        const auto left = IRs::getTable(Set::cabinet, Side::left, m);
        const auto right = IRs::getTable(Set::cabinet, Side::right, m);
        EXPECT_EQ(left.length, cabinetExpected[m].leftLength) << "cabinet " << m;
        EXPECT_EQ(right.length, cabinetExpected[m].rightLength) << "cabinet " << m;
        EXPECT_EQ(left.sampleRate, cabinetExpected[m].sampleRate) << "cabinet " << m;
        EXPECT_EQ(right.sampleRate, cabinetExpected[m].sampleRate) << "cabinet " << m;
        EXPECT_NE(left.samples, nullptr);
        EXPECT_NE(right.samples, nullptr);
    }
    // Only the left side of the impedance curves is read, because that set has one side.
    for (int m = 0; m < 9; ++m)
    {
        const auto t = IRs::getTable(Set::impedanceCurve, Side::left, m);
        EXPECT_EQ(t.length, impedanceCurveLengths[m]) << "impedance curve " << m;
        EXPECT_EQ(t.sampleRate, 48000.0f);
        EXPECT_NE(t.samples, nullptr);
    }
    for (int m = 0; m < 13; ++m)
        for (Side side : {Side::left, Side::right})
        {
            const auto t = IRs::getTable(Set::eqCurve, side, m);
            EXPECT_EQ(t.length, eqCurveLengths[m]) << "EQ curve " << m;
            EXPECT_EQ(t.sampleRate, 48000.0f);
            EXPECT_NE(t.samples, nullptr);
        }
}

TEST(BuiltInImpulseResponses, TotalsMatchTheDataFiles)
{
    // 19,250 + 8,170 + 12,792 samples in all, of which the distinct tables are
    // what the data files hold.
    struct Total
    {
        Set set;
        int allSamples;
        int storedSamples;
        int distinctTables;
    };
    const Total totals[] = {
        {Set::cabinet, 19250, 10510, 25}, {Set::impedanceCurve, 8170, 8170, 9}, {Set::eqCurve, 12792, 6396, 13}};
    for (const Total& total : totals)
    {
        int all = 0;
        int stored = 0;
        std::set<const float*> distinct;
        for (Side side : sidesOf(total.set))
            for (int m = 0; m < IRs::getNumModels(total.set); ++m)
            {
                const auto t = IRs::getTable(total.set, side, m);
                all += t.length;
                // insert reports true only the first time an address is seen, so stored counts
                // each distinct table once. For the cabinets, 44 tables come from 25 addresses: 20
                // distinct lefts (left 10 is left 6, and left 16 is left 7) plus the rights of
                // models 1, 2, 6, 8 and 9.
                if (distinct.insert(t.samples).second)
                    stored += t.length;
            }
        EXPECT_EQ(all, total.allSamples);
        EXPECT_EQ(stored, total.storedSamples);
        // The set's own stored count must match what its distinct tables add up to.
        EXPECT_EQ(IRs::getNumStoredSamples(total.set), total.storedSamples);
        EXPECT_EQ(static_cast<int>(distinct.size()), total.distinctTables);
    }
}

TEST(BuiltInImpulseResponses, OutOfRangeRequestsGiveEmptyTables)
{
    struct Case
    {
        Set set;
        Side side;
        int model;
    };
    // Indices below zero or at the model count are out of range. So is the right side of the
    // one-sided impedance set, even for model 0.
    const Case cases[] = {{Set::cabinet, Side::left, -1},       {Set::cabinet, Side::right, 22},
                          {Set::impedanceCurve, Side::left, 9}, {Set::impedanceCurve, Side::right, 0},
                          {Set::eqCurve, Side::left, 13},       {Set::eqCurve, Side::right, -100}};
    for (const Case& c : cases)
    {
        const auto t = IRs::getTable(c.set, c.side, c.model);
        EXPECT_EQ(t.samples, nullptr) << c.model;
        EXPECT_EQ(t.length, 0);
        EXPECT_EQ(t.sampleRate, 0.0f);
    }
}

TEST(BuiltInImpulseResponses, CabinetSidesShareOrDifferAsTheModelsSay)
{
    const auto left = [](int m) { return IRs::getTable(Set::cabinet, Side::left, m); };
    const auto right = [](int m) { return IRs::getTable(Set::cabinet, Side::right, m); };

    // These 16 models play one table on both sides.
    for (int m : {0, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
        EXPECT_EQ(right(m).samples, left(m).samples) << "model " << m;
    // Tables shared across models: the left of 10 is the left of 6, the left of 16 is the left of
    // 7, and the right of 7 is the left of 15.
    EXPECT_EQ(left(10).samples, left(6).samples);
    EXPECT_EQ(left(16).samples, left(7).samples);
    EXPECT_EQ(right(7).samples, left(15).samples);
    EXPECT_EQ(right(15).samples, left(15).samples);

    // Stereo models must differ both by address and by content, so a single response stored twice
    // is caught as well.
    for (int m : {1, 2, 6, 8, 9})
    {
        EXPECT_NE(right(m).samples, left(m).samples) << "model " << m;
        EXPECT_FALSE(sameSamples(right(m), left(m))) << "model " << m;
    }
    // Model 7's right side is another model's table, so only the contents are compared here.
    EXPECT_FALSE(sameSamples(right(7), left(7)));
}

TEST(BuiltInImpulseResponses, EqCurveSidesAreTheSameResponses)
{
    for (int m = 0; m < 13; ++m)
        EXPECT_EQ(IRs::getTable(Set::eqCurve, Side::right, m).samples,
                  IRs::getTable(Set::eqCurve, Side::left, m).samples)
            << "model " << m;
}

TEST(BuiltInImpulseResponses, DistinctTablesHoldDistinctResponses)
{
    // Catches a response stored twice under different addresses, which distinctTables would count
    // as two tables.
    for (Set set : allSets)
    {
        const std::vector<Distinct> tables = distinctTables(set);
        for (size_t i = 0; i < tables.size(); ++i)
            for (size_t j = i + 1; j < tables.size(); ++j)
                EXPECT_FALSE(sameSamples(tables[i].table, tables[j].table))
                    << nameOf(set) << " tables " << i << ", " << j;
    }
}

TEST(BuiltInImpulseResponses, CabinetEightsSidesDifferOnlySlightly)
{
    // Model 8's right microphone sits a centimetre from the left one; the
    // other stereo models use other placements or cabinets.
    const auto difference = [](int m)
    {
        const auto l = normalised(IRs::getTable(Set::cabinet, Side::left, m));
        const auto r = normalised(IRs::getTable(Set::cabinet, Side::right, m));
        // The score is the root of the difference energy over the left side's energy. The shorter
        // side is padded with zeros, so extra length counts as difference.
        double diff = 0.0, energy = 0.0;
        for (std::size_t n = 0; n < std::max(l.size(), r.size()); ++n)
        {
            const double a = n < l.size() ? l[n] : 0.0;
            const double b = n < r.size() ? r[n] : 0.0;
            diff += (a - b) * (a - b);
            energy += a * a;
        }
        return std::sqrt(diff / energy);
    };
    // Model 8's sides must differ measurably, yet by less than 0.3. Every other stereo model must
    // differ by more than twice model 8's figure.
    const double slight = difference(8);
    EXPECT_GT(slight, 0.001);
    EXPECT_LT(slight, 0.3);
    for (int m : {1, 2, 6, 7, 9})
        EXPECT_GT(difference(m), 2.0 * slight) << "model " << m;
}

TEST(BuiltInImpulseResponses, SamplesAreFiniteStartAtOnceAndHaveRecordedLevels)
{
    for (Set set : allSets)
        for (const Distinct& d : distinctTables(set))
        {
            const auto& t = d.table;
            ASSERT_GT(t.length, 0);
            int peakIndex = 0;
            double sum = 0.0;
            bool finite = true;
            for (int i = 0; i < t.length; ++i)
            {
                finite = finite && std::isfinite(t.samples[i]);
                sum += std::fabs(static_cast<double>(t.samples[i]));
                // The strict comparison keeps the earliest of equal peaks, so a later tie cannot
                // move the onset.
                if (std::fabs(t.samples[i]) > std::fabs(t.samples[peakIndex]))
                    peakIndex = i;
            }
            const std::string what = describe(set, d.side, d.model);
            EXPECT_TRUE(finite) << what;
            // The peak must fall within the first five samples, so no response starts late.
            EXPECT_LT(peakIndex, 5) << what;
            // These bounds apply to the stored magnitude sum, before the stages scale each
            // response to a sum of 4.
            EXPECT_GE(sum, 1.4) << what;
            EXPECT_LE(sum, 23.0) << what;
        }
}

// A narrow peak just above 20 kHz (left free by a fit that stopped short of
// the band edge) passes into every conversion; a response cut off without a
// fade spreads its last step over the whole band.  Nothing may come within
// 60 dB of the pass band up there, stored or as loaded.
TEST(BuiltInImpulseResponses, NothingPassesAboveTwentyKilohertz)
{
    for (Set set : allSets)
        for (const Distinct& d : distinctTables(set))
        {
            const std::string what = describe(set, d.side, d.model);
            // Checked once as stored at the recording rate, and again as loaded at each common
            // rate.
            EXPECT_LT(aboveTwentyKilohertzDb(normalised(d.table), d.table.sampleRate), -60.0) << what << " stored";
            for (float rate : {44100.0f, 48000.0f})
                EXPECT_LT(aboveTwentyKilohertzDb(preparedAs(d.table, rate), rate), -60.0) << what << " at " << rate;
        }
}

TEST(BuiltInImpulseResponses, EveryResponseFadesToItsEnd)
{
    for (Set set : allSets)
        for (const Distinct& d : distinctTables(set))
        {
            const std::string what = describe(set, d.side, d.model);
            const std::vector<double> stored = normalised(d.table);
            // The tail's level must be more than 50 dB down, both as stored and as loaded.
            EXPECT_LT(endLevelDb(stored), -50.0) << what;
            const double largest = std::fabs(*std::max_element(
                stored.begin(), stored.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); }));
            // The last sample alone must lie 70 dB below the largest one. An exact zero gives
            // minus infinity and passes.
            EXPECT_LT(20.0 * std::log10(std::fabs(stored.back()) / largest), -70.0) << what << ": last sample";
            for (float rate : {44100.0f, 48000.0f})
                EXPECT_LT(endLevelDb(preparedAs(d.table, rate)), -50.0) << what << " at " << rate;
        }
}

// Switching the model must not jump the level: after the stages' own
// normalisation every model of a set plays pink noise within 1.5 dB of the
// set's mean, at both common rates.
TEST(BuiltInImpulseResponses, ModelsOfASetAreEquallyLoudAsTheStagesLoadThem)
{
    for (Set set : allSets)
        for (float rate : {44100.0f, 48000.0f})
        {
            // each distinct table once; the models and sides that share it share its loudness
            std::vector<std::pair<const float*, double>> measured;
            for (const Distinct& d : distinctTables(set))
                measured.emplace_back(d.table.samples, pinkLoudnessDb(preparedAs(d.table, rate), rate));
            const auto loudnessOf = [&](const IRs::Table& t)
            {
                return std::find_if(measured.begin(), measured.end(),
                                    [&](const std::pair<const float*, double>& m) { return m.first == t.samples; })
                    ->second;
            };
            for (Side side : sidesOf(set))
            {
                const int numModels = IRs::getNumModels(set);
                double mean = 0.0;
                // The mean is taken per model, so a table that several models share is weighed
                // once for each of them.
                for (int m = 0; m < numModels; ++m)
                    mean += loudnessOf(IRs::getTable(set, side, m)) / numModels;
                for (int m = 0; m < numModels; ++m)
                    EXPECT_NEAR(loudnessOf(IRs::getTable(set, side, m)), mean, 1.5)
                        << describe(set, side, m) << " at " << rate;
            }
        }
}
