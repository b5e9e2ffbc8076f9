// Drives a block-loop model and its stage-after-stage reference alike, block
// by block, over a guitar phrase (a second at the stage's playing level, then
// half a second louder), and holds the model's output to the reference's to
// the bit.

#pragma once

#include "amp/GuitarSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Model, typename Reference>
struct BlockLoopScenario
{
    Model model;
    Reference ref;
    std::vector<double> x;
    size_t at = 0;

    // The reference is built from the model where it reads the model's own
    // tables, from the rate alone otherwise.
    template <typename... ModelArguments>
    BlockLoopScenario(float rate, double level, double loudLevel, ModelArguments&&... modelArguments)
        : model(std::forward<ModelArguments>(modelArguments)..., rate), ref(makeReference(model, rate))
    {
        model.setBlockSize(8192);
        x = guitar_signals::guitarPhrase(rate, level, 1.0);
        const std::vector<double> loud = guitar_signals::guitarPhrase(rate, loudLevel, 0.5);
        x.insert(x.end(), loud.begin(), loud.end());
    }

    void set(int index, float value)
    {
        model.setParameter(index, value);
        ref.setParameter(index, value);
    }

    void reset()
    {
        model.reset();
        ref.reset();
    }

    // The next n samples of the phrase (fewer at its end), in place through the
    // model.
    void run(int n)
    {
        n = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), x.size() - at));
        std::vector<double> expected(static_cast<size_t>(n)),
            actual(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at) + n);
        ref.process(x.data() + at, expected.data(), n);
        model.process(actual.data(), actual.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(actual[static_cast<size_t>(i)], expected[static_cast<size_t>(i)])
                << "sample " << at + static_cast<size_t>(i);
        at += static_cast<size_t>(n);
    }

private:
    static Reference makeReference(const Model& m, float rate)
    {
        if constexpr (std::is_constructible_v<Reference, const Model&, float>)
            return Reference(m, rate);
        else
            return Reference(rate);
    }
};
