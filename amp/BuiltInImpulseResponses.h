#pragma once

namespace Vantor
{

// The constant sample tables of the built-in impulse responses of the cabinet,
// impedance-curve and EQ-curve stages, one response per set, side and model.
// Responses that several models or sides play share one table (79 responses,
// 47 tables). The simulators copy what they need from here.
class BuiltInImpulseResponses
{
public:
    enum class Set
    {
        cabinet,
        impedanceCurve,
        eqCurve
    };

    enum class Side
    {
        left,
        right
    };

    // One response: `length` single-precision samples recorded at `sampleRate`.
    // An empty table (null samples, length 0, rate 0) answers a model index
    // outside the set or a side the set does not have.
    struct Table
    {
        const float* samples;
        int length;
        float sampleRate;
    };

    static constexpr int numCabinetModels = 22;
    static constexpr int numImpedanceCurveModels = 9;
    static constexpr int numEqCurveModels = 13;

    static int getNumModels(Set set) noexcept;

    // 2 for the cabinet and the EQ curve, 1 for the impedance curve (left only).
    static int getNumSides(Set set) noexcept;

    static Table getTable(Set set, Side side, int modelIndex) noexcept;

    // Number of samples the set's data file holds: the sum of the lengths of
    // its distinct tables when the file is the one the tables were made for.
    static int getNumStoredSamples(Set set) noexcept;
};

} // namespace Vantor
