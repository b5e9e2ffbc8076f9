#pragma once

#include "amp/ValveCurve.h"

namespace Vantor
{

// The valve characteristics of the preamplifier stages and of the output
// valves, each a ValveCurve over a table compiled into the program.
namespace ValveCurveTables
{

// Preamplifier characteristics: P gives a plate current in amperes, V and the
// plain stages' curves a plate voltage in volts, all from a grid voltage.
enum class Preamp
{
    stage1Plate,
    stage2Plate,
    stage3,
    stage4APlate,
    stage4AVoltage,
    stage4BPlate,
    stage4BVoltage,
    stage5,
};
constexpr int preampCurveCount = 8;

// Output valve types, in the power amplifier's index order.
constexpr int powerValveTypeCount = 6; // EL34, 6L6, KT88, KT77, EL84, 6V6

const ValveCurve& preamp(Preamp curve);

// Plate voltage on the 450 V supply of the valve driven by the first (half 0,
// curve A) or the second (half 1, curve B) phase-splitter output.
// typeIndex must be 0 .. 5 and half 0 or 1.
const ValveCurve& powerValve(int typeIndex, int half);

} // namespace ValveCurveTables
} // namespace Vantor
