// The skewed block loop against the same stations run one after another over
// the block: block lengths shorter than, equal to and longer than the chain,
// in place and apart, state carried across blocks.

#include "dsp/PerSampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Stations with state of their own: one-pole filters and a recurrence through
// a nonlinearity, so any sample taken out of order or twice shows.
template <int N>
struct Chain
{
    static constexpr int stations = N;
    double state[N] = {};
    int calls[N] = {};

    double run(int k, double x)
    {
        ++calls[k];
        const double c = 0.1 + 0.13 * k;
        state[k] = std::tanh(x + state[k] * (1.0 - c)) + 0.01 * k;
        return state[k] * (k % 2 ? -1.5 : 1.25);
    }

    template <int k>
    double station(double x)
    {
        return run(k, x);
    }
};

// The same stations with some of them run in pairs in the steady part: each
// lane of a pair through the station's own rule, so any sample handed to the
// wrong station, or taken out of order, shows.
struct PairedChain : Chain<10>
{
    static constexpr int pairedStations[][2] = {{1, 3}, {0, 9}, {5, 6}};
    int entered = 0;
    int left = 0;
    bool inPairs = false;

    template <int first>
    Vantor::DoublePair pairedStation(Vantor::DoublePair x)
    {
        EXPECT_TRUE(inPairs);
        constexpr int second = first == 1 ? 3 : (first == 0 ? 9 : 6);
        const double a = run(first, x[0]);
        const double b = run(second, x[1]);
        return Vantor::DoublePair{a, b};
    }

    template <int k>
    double station(double x)
    {
        if (k == 0 || k == 1 || k == 3 || k == 5 || k == 6 || k == 9)
        {
            EXPECT_FALSE(inPairs) << k;
        }
        return run(k, x);
    }

    void enterPairs()
    {
        ++entered;
        inPairs = true;
    }

    void leavePairs()
    {
        ++left;
        inPairs = false;
    }
};

template <int N, typename Skewed = Chain<N>>
void checkAgainstStationAfterStation()
{
    for (int length : {0, 1, 2, N - 1, N, N + 1, 3 * N + 5, 200})
    {
        for (bool inPlace : {false, true})
        {
            Skewed skewed;
            Chain<N> plain;
            std::vector<double> x(static_cast<size_t>(2 * length));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = std::sin(0.37 * static_cast<double>(i)) * 2.0;

            // The reference: every station over the whole block, in order.
            std::vector<double> expected = x;
            for (int start = 0; start < 2 * length; start += length)
                for (int k = 0; k < N; ++k)
                    for (int i = start; i < start + length; ++i)
                        expected[static_cast<size_t>(i)] = plain.run(k, expected[static_cast<size_t>(i)]);

            // Two blocks, so the state carries over.
            std::vector<double> y = inPlace ? x : std::vector<double>(x.size());
            for (int start = 0; start < 2 * length; start += length)
            {
                const double* in = (inPlace ? y.data() : x.data()) + start;
                Vantor::runSkewed(skewed, in, y.data() + start, length);
            }

            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_EQ(y[i], expected[i])
                    << N << " stations, length " << length << " in place " << inPlace << " sample " << i;
            for (int k = 0; k < N; ++k)
                EXPECT_EQ(skewed.calls[k], 2 * length) << "station " << k;
        }
    }
}

TEST(SkewedLoop, EqualsStationAfterStationToTheBit)
{
    checkAgainstStationAfterStation<1>();
    checkAgainstStationAfterStation<2>();
    checkAgainstStationAfterStation<5>();
    checkAgainstStationAfterStation<10>();
}

TEST(SkewedLoop, PairedStationsGiveTheSameBitsAsStationsAlone)
{
    checkAgainstStationAfterStation<10, PairedChain>();
}

} // namespace
