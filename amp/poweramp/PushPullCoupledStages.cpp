/*
 * Builds each push-pull pair from its type's two valve tables, derives the coupling coefficient
 * from the sample rate, and rests each pair where a silent input leaves its grids. KRV1Stage holds
 * six such pairs. Its processBlock drives the active pair through a PushPullStep taken from
 * beginBlock and returned through endBlock.
 */
#include "amp/poweramp/PushPullCoupledStages.h"

#include "amp/ValveCurveTables.h"

#include <cmath>

namespace Vantor
{

namespace
{

// 2 pi times the coupling corner of 10 Hz.
constexpr double couplingCornerRadians = 62.831853;

} // namespace

BasePushPullCoupledStages::BasePushPullCoupledStages(int typeIndex, double sampleRate, double restingGrid)
    : plateA(&ValveCurveTables::powerValve(typeIndex, 0)), plateB(&ValveCurveTables::powerValve(typeIndex, 1))
{
    setSampleRate(sampleRate);
    restAt(restingGrid, restingGrid);
}

void BasePushPullCoupledStages::setSampleRate(double sampleRate)
{
    // Returning early leaves the coefficient as it was, which is still 0.0 if the constructor got
    // an invalid rate.
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0))
        return;
    // r = fs / (2 pi fc), so a = r / (r + 1); at 48000 Hz, r is about 763.94 and a is about
    // 0.99869.
    const double r = sampleRate / couplingCornerRadians;
    a = r / (r + 1.0);
}

void BasePushPullCoupledStages::restAt(double in1, double in2)
{
    // Computed exactly as processSample computes d, so at these grids d - x1 is 0 and, with y1 at
    // 0, the output stays 0.
    restingX1 = plateA->evaluate(in1) - plateB->evaluate(in2);
    restoreState();
}

KRV1Stage::KRV1Stage(double sampleRate)
    : stages{{0, sampleRate}, {1, sampleRate}, {2, sampleRate}, {3, sampleRate}, {4, sampleRate}, {5, sampleRate}}
{
    // Rests every pair at the initial bias plus its type's offset.
    reset();
}

void KRV1Stage::setSampleRate(double sampleRate)
{
    for (BasePushPullCoupledStages& s : stages)
        s.setSampleRate(sampleRate);
}

void KRV1Stage::setBias(double volts) noexcept
{
    if (std::isfinite(volts))
        bias.store(volts);
}

bool KRV1Stage::setIndex(int typeIndex) noexcept
{
    if (!hasStage(typeIndex))
        return false;
    index.store(typeIndex);
    return true;
}

void KRV1Stage::reset() noexcept
{
    const double b = bias.load();
    for (int k = 0; k < typeCount; ++k)
    {
        // The grids a silent input gives, computed as the step computes them.
        const double o = biasOffsets[k];
        stages[k].restAt(PushPullStep::firstGrid(0.0, b, o), PushPullStep::secondGrid(0.0, b, o));
    }
}

void KRV1Stage::processBlock(const double* input, double* output, int numSamples) noexcept
{
    PushPullStep step = beginBlock();
    // Each output is written only after its input is read, which lets input and output share one
    // buffer.
    for (int i = 0; i < numSamples; ++i)
        output[i] = step.process(input[i]);
    endBlock(step);
}

} // namespace Vantor
