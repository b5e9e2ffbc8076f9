// The built-in impulse responses are designed data: these tests check the
// committed tables against what the stages rely on (lengths, rates, shared
// tables, level and onset) and against the design (band limit, loudness
// after the magnitude-sum normalisation, the shape of each set), all by
// direct analysis of the stored samples.

#include "amp/BuiltInImpulseResponses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using IRs = Vantor::BuiltInImpulseResponses;
using Set = IRs::Set;
using Side = IRs::Side;

const double pi = 3.14159265358979323846;

struct Expected
{
    int leftLength;
    int rightLength;
    float sampleRate;
};

const Expected cabinetExpected[] = {
    {200, 200, 48000.0f}, {131, 126, 48000.0f}, {235, 179, 48000.0f}, {1805, 1805, 48000.0f}, {151, 151, 48000.0f},
    {436, 436, 48000.0f}, {377, 246, 48000.0f}, {530, 493, 48000.0f}, {960, 960, 48000.0f},   {198, 135, 48000.0f},
    {377, 377, 48000.0f}, {233, 233, 48000.0f}, {238, 238, 48000.0f}, {165, 165, 48000.0f},   {227, 227, 48000.0f},
    {493, 493, 48000.0f}, {530, 530, 48000.0f}, {920, 920, 44100.0f}, {960, 960, 48000.0f},   {143, 143, 44100.0f},
    {303, 303, 48000.0f}, {159, 159, 48000.0f},
};

const int impedanceCurveLengths[] = {490, 960, 960, 960, 960, 960, 960, 960, 960};

const int eqCurveLengths[] = {161, 149, 211, 120, 331, 449, 4097, 82, 161, 160, 157, 165, 153};

struct SetInfo
{
    Set set;
    const char* name;
};

const SetInfo allSets[] = {
    {Set::cabinet, "cabinet"}, {Set::impedanceCurve, "impedance curve"}, {Set::eqCurve, "EQ curve"}};

std::vector<Side> sidesOf(Set set)
{
    if (IRs::getNumSides(set) == 2)
        return {Side::left, Side::right};
    return {Side::left};
}

std::string describe(const SetInfo& info, Side side, int model)
{
    return std::string(info.name) + (side == Side::left ? " left " : " right ") + std::to_string(model);
}

bool sameSamples(const IRs::Table& a, const IRs::Table& b)
{
    return a.length == b.length && std::memcmp(a.samples, b.samples, sizeof(float) * a.length) == 0;
}

// The stored response scaled to a magnitude sum of 4, as the stages load it.
std::vector<double> normalised(const IRs::Table& t)
{
    double sum = 0.0;
    for (int i = 0; i < t.length; ++i)
        sum += std::fabs(static_cast<double>(t.samples[i]));
    std::vector<double> h(t.samples, t.samples + t.length);
    for (double& x : h)
        x *= 4.0 / sum;
    return h;
}

// |H(f)| in dB by direct evaluation of the DTFT.
double levelDb(const std::vector<double>& h, double rate, double hz)
{
    const double w = -2.0 * pi * hz / rate;
    const std::complex<double> step(std::cos(w), std::sin(w));
    std::complex<double> phasor(1.0, 0.0), sum(0.0, 0.0);
    for (std::size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n] * phasor;
        phasor *= step;
        if ((n & 63) == 63)
            phasor /= std::abs(phasor); // keep the rotation on the unit circle
    }
    return 20.0 * std::log10(std::max(std::abs(sum), 1e-15));
}

double maxLevelDb(const std::vector<double>& h, double rate, double fromHz, double toHz, int points)
{
    double best = -400.0;
    for (int i = 0; i < points; ++i)
    {
        const double hz = fromHz * std::pow(toHz / fromHz, i / double(points - 1));
        best = std::max(best, levelDb(h, rate, hz));
    }
    return best;
}

// Pink-noise gain: mean power of the magnitude response over 20 Hz-20 kHz with
// equal weight per octave (1/f weighting), 48 points per octave.
double pinkLoudnessDb(const std::vector<double>& h, double rate)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0;; ++i)
    {
        const double hz = 20.0 * std::pow(2.0, i / 48.0);
        if (hz > 20000.0)
            break;
        sum += std::pow(10.0, levelDb(h, rate, hz) / 10.0);
        ++count;
    }
    return 10.0 * std::log10(sum / count);
}

} // namespace

TEST(BuiltInImpulseResponses, SetsHaveTheirModelsAndSides)
{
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
                if (distinct.insert(t.samples).second)
                    stored += t.length;
            }
        EXPECT_EQ(all, total.allSamples);
        EXPECT_EQ(stored, total.storedSamples);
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

    for (int m : {0, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
        EXPECT_EQ(right(m).samples, left(m).samples) << "model " << m;
    EXPECT_EQ(left(10).samples, left(6).samples);
    EXPECT_EQ(left(16).samples, left(7).samples);
    EXPECT_EQ(right(7).samples, left(15).samples);
    EXPECT_EQ(right(15).samples, left(15).samples);

    for (int m : {1, 2, 6, 8, 9})
    {
        EXPECT_NE(right(m).samples, left(m).samples) << "model " << m;
        EXPECT_FALSE(sameSamples(right(m), left(m))) << "model " << m;
    }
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
    for (const SetInfo& info : allSets)
    {
        std::vector<IRs::Table> tables;
        for (Side side : sidesOf(info.set))
            for (int m = 0; m < IRs::getNumModels(info.set); ++m)
            {
                const auto t = IRs::getTable(info.set, side, m);
                const bool known = std::any_of(tables.begin(), tables.end(),
                                               [&](const IRs::Table& x) { return x.samples == t.samples; });
                if (!known)
                    tables.push_back(t);
            }
        for (std::size_t i = 0; i < tables.size(); ++i)
            for (std::size_t j = i + 1; j < tables.size(); ++j)
                EXPECT_FALSE(sameSamples(tables[i], tables[j])) << info.name << " tables " << i << ", " << j;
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
    const double slight = difference(8);
    EXPECT_GT(slight, 0.001);
    EXPECT_LT(slight, 0.3);
    for (int m : {1, 2, 6, 7, 9})
        EXPECT_GT(difference(m), 2.0 * slight) << "model " << m;
}

TEST(BuiltInImpulseResponses, SamplesAreFiniteStartAtOnceAndHaveRecordedLevels)
{
    for (const SetInfo& info : allSets)
        for (Side side : sidesOf(info.set))
            for (int m = 0; m < IRs::getNumModels(info.set); ++m)
            {
                const auto t = IRs::getTable(info.set, side, m);
                ASSERT_GT(t.length, 0);
                int peakIndex = 0;
                double sum = 0.0;
                bool finite = true;
                for (int i = 0; i < t.length; ++i)
                {
                    finite = finite && std::isfinite(t.samples[i]);
                    sum += std::fabs(static_cast<double>(t.samples[i]));
                    if (std::fabs(t.samples[i]) > std::fabs(t.samples[peakIndex]))
                        peakIndex = i;
                }
                const std::string what = describe(info, side, m);
                EXPECT_TRUE(finite) << what;
                EXPECT_LT(peakIndex, 5) << what;
                EXPECT_GE(sum, 1.4) << what;
                EXPECT_LE(sum, 23.0) << what;
            }
}

TEST(BuiltInImpulseResponses, ResponsesAreBandLimitedBelowTwentyKilohertz)
{
    // Nothing above 20.5 kHz within 30 dB of the audible band's highest level,
    // so a conversion to 44.1 kHz loses nothing that can be heard.
    for (const SetInfo& info : allSets)
        for (Side side : sidesOf(info.set))
            for (int m = 0; m < IRs::getNumModels(info.set); ++m)
            {
                const auto t = IRs::getTable(info.set, side, m);
                const auto h = normalised(t);
                const double inBand = maxLevelDb(h, t.sampleRate, 20.0, 20000.0, 200);
                const double above = maxLevelDb(h, t.sampleRate, 20500.0, t.sampleRate / 2.0, 24);
                EXPECT_LT(above, inBand - 30.0) << describe(info, side, m);
            }
}

TEST(BuiltInImpulseResponses, ModelsOfASetAreEquallyLoudAfterNormalisation)
{
    for (const SetInfo& info : allSets)
        for (Side side : sidesOf(info.set))
        {
            const int numModels = IRs::getNumModels(info.set);
            std::vector<double> loudness;
            for (int m = 0; m < numModels; ++m)
            {
                const auto t = IRs::getTable(info.set, side, m);
                loudness.push_back(pinkLoudnessDb(normalised(t), t.sampleRate));
            }
            double mean = 0.0;
            for (double l : loudness)
                mean += l / numModels;
            for (int m = 0; m < numModels; ++m)
                EXPECT_NEAR(loudness[m], mean, 4.0) << describe(info, side, m);
        }
}

TEST(BuiltInImpulseResponses, CabinetsRollOffBelowTheResonanceAndAboveTheCone)
{
    for (Side side : {Side::left, Side::right})
        for (int m = 0; m < 22; ++m)
        {
            const auto t = IRs::getTable(Set::cabinet, side, m);
            const auto h = normalised(t);
            const double body = maxLevelDb(h, t.sampleRate, 100.0, 400.0, 40);
            const double presence = maxLevelDb(h, t.sampleRate, 1000.0, 5000.0, 60);
            const std::string what = describe(allSets[0], side, m);
            EXPECT_LT(levelDb(h, t.sampleRate, 40.0), body - 6.0) << what;
            EXPECT_LT(levelDb(h, t.sampleRate, 10000.0), presence - 15.0) << what;
            EXPECT_LT(levelDb(h, t.sampleRate, 15000.0), presence - 30.0) << what;
        }
}

TEST(BuiltInImpulseResponses, CabinetsDipInTheMidsAndBreakUpInThePresenceRange)
{
    for (Side side : {Side::left, Side::right})
        for (int m = 0; m < 22; ++m)
        {
            const auto t = IRs::getTable(Set::cabinet, side, m);
            const auto h = normalised(t);
            const double rate = t.sampleRate;
            double dip = 400.0;
            for (double hz = 300.0; hz <= 1000.0; hz *= 1.03)
                dip = std::min(dip, levelDb(h, rate, hz));
            double lowest = 400.0, highest = -400.0;
            for (double hz = 1500.0; hz <= 5000.0; hz *= 1.01)
            {
                lowest = std::min(lowest, levelDb(h, rate, hz));
                highest = std::max(highest, levelDb(h, rate, hz));
            }
            const std::string what = describe(allSets[0], side, m);
            EXPECT_LT(dip, maxLevelDb(h, rate, 100.0, 400.0, 40) - 3.0) << what;
            EXPECT_LT(dip, highest - 3.0) << what;
            EXPECT_GT(highest - lowest, 3.0) << what; // cone break-up: peaks and dips, not a plateau
        }
}

TEST(BuiltInImpulseResponses, ImpedanceCurvesLiftTheSpeakerResonanceAndTheTop)
{
    for (int m = 0; m < 9; ++m)
    {
        const auto t = IRs::getTable(Set::impedanceCurve, Side::left, m);
        const auto h = normalised(t);
        const double mid = levelDb(h, t.sampleRate, 500.0);
        EXPECT_GT(maxLevelDb(h, t.sampleRate, 40.0, 200.0, 60), mid + 4.0) << "model " << m;
        EXPECT_GT(levelDb(h, t.sampleRate, 8000.0), mid + 2.0) << "model " << m;
    }
}

TEST(BuiltInImpulseResponses, FirstEqCurveIsFlat)
{
    const auto t = IRs::getTable(Set::eqCurve, Side::left, 0);
    const auto h = normalised(t);
    const double reference = levelDb(h, t.sampleRate, 1000.0);
    for (double hz = 30.0; hz <= 16000.0; hz *= 1.1)
        EXPECT_NEAR(levelDb(h, t.sampleRate, hz), reference, 0.5) << hz << " Hz";
}

TEST(BuiltInImpulseResponses, EqCurvesAreDistinctVoicings)
{
    // Every voicing but the flat one moves some band by at least 3 dB against
    // 1 kHz, and no two voicings are within 1 dB of each other everywhere.
    std::vector<std::vector<double>> curves;
    for (int m = 0; m < 13; ++m)
    {
        const auto t = IRs::getTable(Set::eqCurve, Side::left, m);
        const auto h = normalised(t);
        const double reference = levelDb(h, t.sampleRate, 1000.0);
        std::vector<double> curve;
        for (double hz = 40.0; hz <= 16000.0; hz *= 1.25)
            curve.push_back(levelDb(h, t.sampleRate, hz) - reference);
        if (m > 0)
        {
            const double swing = std::max(std::fabs(*std::max_element(curve.begin(), curve.end())),
                                          std::fabs(*std::min_element(curve.begin(), curve.end())));
            EXPECT_GT(swing, 3.0) << "model " << m;
        }
        curves.push_back(curve);
    }
    for (std::size_t i = 0; i < curves.size(); ++i)
        for (std::size_t j = i + 1; j < curves.size(); ++j)
        {
            double largest = 0.0;
            for (std::size_t k = 0; k < curves[i].size(); ++k)
                largest = std::max(largest, std::fabs(curves[i][k] - curves[j][k]));
            EXPECT_GT(largest, 1.0) << "models " << i << " and " << j;
        }
}
