/*
 * Checks that Singleton gives every thread the same instance of a comparator. The comparator's
 * constructor is private and reachable only through the Singleton base, which is made a friend for
 * that purpose. Eight threads race on the first call, and their results are compared only after
 * all of them are joined.
 */
#include "core/Singleton.h"
#include "core/Comparator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

class LengthComparator : public Vantor::AbstractComparator<int>, public Vantor::Singleton<LengthComparator>
{
public:
    int compare(const int& a, const int& b) const override { return a - b; }
    bool equals(const int& a, const int& b) const override { return a == b; }

private:
    friend class Vantor::Singleton<LengthComparator>;
    LengthComparator() = default;
};

TEST(Singleton, EveryThreadGetsTheSameInstance)
{
    std::vector<const LengthComparator*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &LengthComparator::getInstance(); });
    for (auto& t : threads)
        t.join();

    for (const auto* instance : seen)
        EXPECT_EQ(instance, &LengthComparator::getInstance());
    EXPECT_LT(LengthComparator::getInstance().compare(1, 2), 0);
}

} // namespace
