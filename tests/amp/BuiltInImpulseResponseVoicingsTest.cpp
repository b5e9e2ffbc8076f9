// What the built-in responses sound like, measured on the stored responses at
// their recording rate, each at its own pink loudness where shapes are
// compared: cabinets that differ as their names say (speaker, open or closed
// back, microphone and its place), close-miked cones that break up, impedance
// curves with a speaker's resonance and rising top, EQ curves that do what
// their names say.  The models are named in docs/impulse-responses/.

#include "amp/ImpulseResponseAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace ir_analysis;

struct Voice
{
    int model;
    Side side;
};

std::string describe(const Voice& v)
{
    return ir_analysis::describe(Set::cabinet, v.side, v.model);
}

IRs::Table tableOf(const Voice& v)
{
    return IRs::getTable(Set::cabinet, v.side, v.model);
}

// Loudness-relative power of a band of a cabinet model.
double band(const Voice& v, double fromHz, double toHz)
{
    const auto t = tableOf(v);
    return bandShapeDb(normalised(t), t.sampleRate, fromHz, toHz);
}

// Level at hz against the highest level from 100 to 400 Hz (the body).
double belowBodyDb(const Voice& v, double hz)
{
    const auto t = tableOf(v);
    const auto h = normalised(t);
    return levelDb(h, t.sampleRate, hz) - highestLevelDb(h, t.sampleRate, 100.0, 400.0, 40);
}

const Voice oneByFifteen{13, Side::left};
// The other open backs.
const Voice openBacks[] = {{0, Side::left},  {1, Side::left},  {1, Side::right}, {2, Side::left},
                           {2, Side::right}, {4, Side::left},  {5, Side::left},  {11, Side::left},
                           {14, Side::left}, {19, Side::left}, {21, Side::left}};
// Microphones a metre, half a metre and 30 cm away; every other response is close-miked.
const Voice distant[] = {{3, Side::left}, {9, Side::right}, {17, Side::left}, {18, Side::left}};

bool isDistant(int model, Side side)
{
    const float* samples = IRs::getTable(Set::cabinet, side, model).samples;
    return std::any_of(std::begin(distant), std::end(distant),
                       [&](const Voice& v) { return tableOf(v).samples == samples; });
}

} // namespace

// Two cabinet models that sound alike are one too many: every two distinct
// responses (the two sides of model 8, one microphone moved by a centimetre,
// excepted) differ by 3 dB or more in some 1/3-octave band, at equal loudness.
TEST(BuiltInImpulseResponseVoicings, EveryTwoCabinetsDifferInSomeThirdOctaveBand)
{
    struct Entry
    {
        Voice voice;
        const float* samples;
        std::vector<double> shape;
    };
    std::vector<Entry> entries;
    for (Side side : {Side::left, Side::right})
        for (int m = 0; m < IRs::getNumModels(Set::cabinet); ++m)
        {
            const auto t = IRs::getTable(Set::cabinet, side, m);
            if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.samples == t.samples; }))
                entries.push_back({{m, side}, t.samples, thirdOctaveShapeDb(normalised(t), t.sampleRate)});
        }
    ASSERT_EQ(entries.size(), 25u);
    const float* twinLeft = IRs::getTable(Set::cabinet, Side::left, 8).samples;
    const float* twinRight = IRs::getTable(Set::cabinet, Side::right, 8).samples;
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
        {
            if ((entries[i].samples == twinLeft && entries[j].samples == twinRight) ||
                (entries[i].samples == twinRight && entries[j].samples == twinLeft))
                continue;
            double largest = 0.0;
            for (size_t k = 0; k < entries[i].shape.size(); ++k)
                largest = std::max(largest, std::fabs(entries[i].shape[k] - entries[j].shape[k]));
            EXPECT_GE(largest, 3.0) << describe(entries[i].voice) << " and " << describe(entries[j].voice);
        }
}

// A microphone close to a guitar speaker hears the cone break up: narrow
// peaks and notches between 2 and 6 kHz, not a smooth plateau.
TEST(BuiltInImpulseResponseVoicings, CloseMikedCabinetsShowConeBreakUp)
{
    for (Side side : {Side::left, Side::right})
        for (int m = 0; m < IRs::getNumModels(Set::cabinet); ++m)
        {
            if (isDistant(m, side))
                continue;
            const auto t = IRs::getTable(Set::cabinet, side, m);
            const auto relief = presenceReliefDb(normalised(t), t.sampleRate);
            EXPECT_GE(relief.first, 1.2) << describe({m, side}) << ": no peak";
            EXPECT_LE(relief.second, -1.5) << describe({m, side}) << ": no notch";
            EXPECT_GE(relief.first - relief.second, 3.0) << describe({m, side});
        }
}

TEST(BuiltInImpulseResponseVoicings, CabinetsRollOffBelowTheResonanceAndAboveTheCone)
{
    for (Side side : {Side::left, Side::right})
        for (int m = 0; m < IRs::getNumModels(Set::cabinet); ++m)
        {
            const auto t = IRs::getTable(Set::cabinet, side, m);
            const auto h = normalised(t);
            const double presence = highestLevelDb(h, t.sampleRate, 1000.0, 5000.0, 60);
            EXPECT_LT(belowBodyDb({m, side}, 40.0), -6.0) << describe({m, side});
            EXPECT_LT(levelDb(h, t.sampleRate, 10000.0), presence - 15.0) << describe({m, side});
            EXPECT_LT(levelDb(h, t.sampleRate, 15000.0), presence - 30.0) << describe({m, side});
        }
}

TEST(BuiltInImpulseResponseVoicings, CabinetsDipInTheMids)
{
    for (Side side : {Side::left, Side::right})
        for (int m = 0; m < IRs::getNumModels(Set::cabinet); ++m)
        {
            const auto t = IRs::getTable(Set::cabinet, side, m);
            const auto h = normalised(t);
            const double rate = t.sampleRate;
            double dip = 400.0;
            for (double hz = 300.0; hz <= 1000.0; hz *= 1.03)
                dip = std::min(dip, levelDb(h, rate, hz));
            EXPECT_LT(dip, highestLevelDb(h, rate, 100.0, 400.0, 40) - 3.0) << describe({m, side});
            EXPECT_LT(dip, highestLevelDb(h, rate, 1500.0, 5000.0, 120) - 3.0) << describe({m, side});
        }
}

// Speaker size and back: a 1x15 keeps its bass (at 100 Hz within 5 dB of its
// body, and it reaches deepest of all open backs); small 8" and 10" speakers
// have far less bass than a closed 4x12; a closed 4x12 thumps harder than an
// open 2x12.
TEST(BuiltInImpulseResponseVoicings, CabinetsShowTheirSpeakerSizeAndBack)
{
    EXPECT_GE(belowBodyDb(oneByFifteen, 100.0), -5.0);
    for (const Voice& v : openBacks)
        EXPECT_GE(belowBodyDb(oneByFifteen, 40.0), belowBodyDb(v, 40.0) + 5.0) << describe(v);

    const Voice small[] = {{4, Side::left}, {1, Side::left}, {1, Side::right}, {19, Side::left}};
    const Voice closedFourByTwelves[] = {{6, Side::left},  {6, Side::right}, {7, Side::left},
                                         {7, Side::right}, {12, Side::left}, {20, Side::left}};
    for (const Voice& s : small)
        for (const Voice& c : closedFourByTwelves)
            EXPECT_LE(band(s, 80.0, 160.0), band(c, 80.0, 160.0) - 6.0) << describe(s) << " against " << describe(c);

    const Voice closedAtTheCapEdge[] = {{6, Side::left}, {16, Side::left}};
    const Voice openTwoByTwelves[] = {{2, Side::left}, {2, Side::right}, {14, Side::left}};
    for (const Voice& c : closedAtTheCapEdge)
        for (const Voice& o : openTwoByTwelves)
            EXPECT_GE(band(c, 80.0, 160.0), band(o, 80.0, 160.0) + 5.0) << describe(c) << " against " << describe(o);
}

// Microphone and place: off axis, at the cap edge rather than the cap, on the
// cone, a ribbon rather than a dynamic, or further away, the same speaker
// sounds darker.
TEST(BuiltInImpulseResponseVoicings, CabinetsShowTheirMicrophoneAndItsPlace)
{
    struct Case
    {
        Voice darker;
        Voice brighter;
        double fromHz;
        double toHz;
        double byDb;
        const char* what;
    };
    const Case cases[] = {
        {{6, Side::right}, {6, Side::left}, 4000.0, 8000.0, 3.0, "45 degrees off axis"},
        {{1, Side::right}, {1, Side::left}, 4000.0, 8000.0, 3.0, "45 degrees off axis"},
        {{20, Side::left}, {16, Side::left}, 4000.0, 8000.0, 3.0, "off axis"},
        {{16, Side::left}, {12, Side::left}, 3000.0, 6000.0, 1.5, "at the cap edge rather than on the cap"},
        {{2, Side::right}, {2, Side::left}, 4000.0, 8000.0, 2.0, "on the cone rather than the cap"},
        {{15, Side::left}, {16, Side::left}, 5000.0, 8000.0, 3.0, "a ribbon rather than a dynamic"},
        {{3, Side::left}, {10, Side::left}, 4000.0, 8000.0, 3.0, "a metre away in a room"},
        {{17, Side::left}, {10, Side::left}, 4000.0, 8000.0, 2.0, "30 cm away"},
    };
    for (const Case& c : cases)
        EXPECT_LE(band(c.darker, c.fromHz, c.toHz), band(c.brighter, c.fromHz, c.toHz) - c.byDb)
            << describe(c.darker) << " (" << c.what << ") against " << describe(c.brighter);
}

// A valve output stage with little feedback follows the speaker's impedance:
// a bump at the resonance, a dip above it and a rising top.
TEST(BuiltInImpulseResponseVoicings, ImpedanceCurvesLiftTheSpeakerResonanceAndTheTop)
{
    for (int m = 0; m < IRs::getNumModels(Set::impedanceCurve); ++m)
    {
        const auto t = IRs::getTable(Set::impedanceCurve, Side::left, m);
        const auto h = normalised(t);
        const double mid = levelDb(h, t.sampleRate, 500.0);
        EXPECT_GT(highestLevelDb(h, t.sampleRate, 30.0, 250.0, 80), mid + 4.0) << "model " << m;
        EXPECT_GT(levelDb(h, t.sampleRate, 8000.0), mid + 2.0) << "model " << m;
    }
}

// The 1x15 resonates lowest, the small 1x10 combo highest.
TEST(BuiltInImpulseResponseVoicings, ImpedanceCurvesResonateWhereTheirSpeakersDo)
{
    std::vector<double> resonance;
    for (int m = 0; m < IRs::getNumModels(Set::impedanceCurve); ++m)
    {
        const auto t = IRs::getTable(Set::impedanceCurve, Side::left, m);
        const auto h = normalised(t);
        double best = -400.0, at = 0.0;
        for (int i = 0; i < 80; ++i)
        {
            const double hz = 30.0 * std::pow(250.0 / 30.0, i / 79.0);
            const double level = levelDb(h, t.sampleRate, hz);
            if (level > best)
            {
                best = level;
                at = hz;
            }
        }
        resonance.push_back(at);
    }
    EXPECT_EQ(std::min_element(resonance.begin(), resonance.end()) - resonance.begin(), 7);
    EXPECT_EQ(std::max_element(resonance.begin(), resonance.end()) - resonance.begin(), 8);
}

namespace
{
// Level of EQ model m at hz against 1 kHz.
double eqAt(int model, double hz)
{
    const auto t = IRs::getTable(Set::eqCurve, Side::left, model);
    const auto h = normalised(t);
    return levelDb(h, t.sampleRate, hz) - levelDb(h, t.sampleRate, 1000.0);
}
} // namespace

TEST(BuiltInImpulseResponseVoicings, FirstEqCurveIsFlat)
{
    for (double hz = 30.0; hz <= 10000.0; hz *= 1.1)
        EXPECT_NEAR(eqAt(0, hz), 0.0, 0.5) << hz << " Hz";
}

TEST(BuiltInImpulseResponseVoicings, EqCurvesSoundAsNamed)
{
    struct Case
    {
        int model;
        const char* name;
        bool holds;
    };
    const Case cases[] = {
        {1, "Mid scoop", eqAt(1, 650.0) <= std::min(eqAt(1, 100.0), eqAt(1, 4000.0)) - 4.0},
        {2, "Mid boost", eqAt(2, 800.0) >= std::max(eqAt(2, 100.0), eqAt(2, 5000.0)) + 4.0},
        {3, "Bright", eqAt(3, 5000.0) >= eqAt(3, 500.0) + 4.0},
        {4, "Dark", eqAt(4, 5000.0) <= eqAt(4, 500.0) - 4.0},
        {5, "Warm", eqAt(5, 220.0) >= 3.0 && eqAt(5, 8000.0) <= -2.0},
        {6, "Deep", eqAt(6, 50.0) >= 4.0},
        {7, "Presence", eqAt(7, 3500.0) >= 4.0 && eqAt(7, 3500.0) >= eqAt(7, 8000.0) + 3.0},
        {8, "Tight", eqAt(8, 60.0) <= -6.0},
        {9, "Vintage", eqAt(9, 200.0) <= -3.0 && eqAt(9, 8000.0) <= -6.0},
        {10, "British", eqAt(10, 1600.0) >= eqAt(10, 400.0) + 4.0},
        {11, "American", eqAt(11, 500.0) <= std::min(eqAt(11, 100.0), eqAt(11, 5000.0)) - 4.0},
        {12, "Modern", eqAt(12, 100.0) <= -2.5 && eqAt(12, 2500.0) >= eqAt(12, 400.0) + 5.0},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds) << "EQ curve " << c.model << " (" << c.name << ")";
}

TEST(BuiltInImpulseResponseVoicings, EqCurvesAreDistinctVoicings)
{
    // Every voicing but the flat one moves some band by at least 3 dB against
    // 1 kHz, and no two voicings are within 1 dB of each other everywhere.
    std::vector<std::vector<double>> curves;
    for (int m = 0; m < IRs::getNumModels(Set::eqCurve); ++m)
    {
        std::vector<double> curve;
        for (double hz = 40.0; hz <= 10000.0; hz *= 1.25)
            curve.push_back(eqAt(m, hz));
        if (m > 0)
        {
            const double swing = std::max(std::fabs(*std::max_element(curve.begin(), curve.end())),
                                          std::fabs(*std::min_element(curve.begin(), curve.end())));
            EXPECT_GT(swing, 3.0) << "model " << m;
        }
        curves.push_back(curve);
    }
    for (size_t i = 0; i < curves.size(); ++i)
        for (size_t j = i + 1; j < curves.size(); ++j)
        {
            double largest = 0.0;
            for (size_t k = 0; k < curves[i].size(); ++k)
                largest = std::max(largest, std::fabs(curves[i][k] - curves[j][k]));
            EXPECT_GT(largest, 1.0) << "models " << i << " and " << j;
        }
}
