#include "amp/preamp/SloStage.h"

#include <cmath>

namespace Vantor
{

SloPlainStage::SloPlainStage(const ValveCurve& characteristic, double stageGain, double resistance)
    : curve(characteristic), gain(stageGain), outputResistance(resistance), restX1(characteristic.evaluate(0.0))
{
    rest();
}

void SloPlainStage::rest() noexcept
{
    // A silent input reaches the grid as 0 V: the coupling holds the plate
    // voltage there, so the stage outputs exactly 0.
    record.x1 = restX1;
    record.y1 = 0.0;
}

SloCathodeStage::SloCathodeStage(const ValveCurve& current, const ValveCurve* voltage, const Constants& stageConstants,
                                 double nominalVk)
    : plateCurrent(current),
      plateVoltage(voltage != nullptr ? *voltage : current),
      hasLoadLine(voltage == nullptr),
      constants(stageConstants)
{
    restVk = findRest(nominalVk);
    restX1 = step(0.0, restVk, longestPeriod).u;
    rest();
}

void SloCathodeStage::rest() noexcept
{
    record.vk = restVk;
    record.x1 = restX1;
    record.y1 = 0.0;
}

double SloCathodeStage::findRest(double nominalVk) const noexcept
{
    if (isRestingAt(nominalVk))
        return nominalVk;

    // With the grid at 0 V the cathode current is the plate current at -vk;
    // the step is zero where it equals the resistor's current. The difference
    // falls as vk rises: bracket the root and halve down to neighbouring doubles.
    const auto residual = [this](double vk) { return plateCurrent.evaluate(0.0 - vk) - vk * cathodeConductance; };
    double below = nominalVk * 0.5;
    double above = nominalVk * 1.5;
    if (!(residual(below) > 0.0 && residual(above) < 0.0))
        return nominalVk;
    for (int i = 0; i < 200; ++i)
    {
        const double middle = 0.5 * (below + above);
        if (middle == below || middle == above)
            break;
        (residual(middle) > 0.0 ? below : above) = middle;
    }

    // Of the doubles around the root, the resting one with the smallest step.
    const double candidates[] = {std::nextafter(below, 0.0), below, above, std::nextafter(above, 2.0 * above)};
    double best = std::abs(residual(below)) <= std::abs(residual(above)) ? below : above;
    double bestResidual = HUGE_VAL;
    for (double vk : candidates)
    {
        const double r = std::abs(residual(vk));
        if (isRestingAt(vk) && r < bestResidual)
        {
            best = vk;
            bestResidual = r;
        }
    }
    return best;
}

} // namespace Vantor
