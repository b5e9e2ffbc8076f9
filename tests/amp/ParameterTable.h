#pragma once
// The names and defaults the tests expect of the plug-in processor's 38 host
// parameters, and of the amplifier chain's and head's parameters, which carry
// the same names: one table for every test that checks them.

#include <string>

namespace parameter_table
{

struct Parameter
{
    std::string name;
    float defaultValue;
};

// Host parameter i at index i. Parameter 23 (the oversampling factor) keeps
// the generic record of a parameter nobody named.
inline const Parameter hostParameters[38] = {
    {"Input Level", 0.5f},
    {"Noise Gate Threshold", 0.0f},
    {"Overdrive Status", 0.0f},
    {"Overdrive Boost", 0.0f},
    {"Overdrive Low", 0.0f},
    {"Preamp Status", 1.0f},
    {"Preamp Mode", 0.0f},
    {"Preamp Gain", 0.5f},
    {"Preamp Bass", 0.5f},
    {"Preamp Mids", 0.5f},
    {"Preamp Treble", 0.5f},
    {"Preamp Volume", 0.5f},
    {"Poweramp Status", 1.0f},
    {"Poweramp Input Gain", 0.833f},
    {"Poweramp Volume", 0.5f},
    {"Poweramp Depth", 0.5f},
    {"Poweramp Presence", 0.5f},
    {"Poweramp Feedback", 1.0f},
    {"Poweramp Sag", 0.0f},
    {"Poweramp Resonance", 0.0f},
    {"Poweramp Bias", 0.5f},
    {"Poweramp Tubes Type", 0.0f},
    {"Poweramp Output Level", 0.5f},
    {"Parameter 23", 0.5f},
    {"Eq Status", 0.0f},
    {"Impedance Curve Status", 1.0f},
    {"Impedance Curve Model", 0.0f},
    {"Eq Curve Status", 1.0f},
    {"Eq Curve Model", 0.0f},
    {"Cabinet Status", 1.0f},
    {"Cabinet Model", 0.0f},
    {"Cab L HPF", 0.0f},
    {"Cab L LPF", 1.0f},
    {"Cab L Resonance", 0.0f},
    {"Cab R HPF", 0.0f},
    {"Cab R LPF", 1.0f},
    {"Cab R Resonance", 0.0f},
    {"Output Level", 0.5f},
};

// The name a host shows for host parameter i: its identifier, but for the
// oversampling factor.
inline std::string shownName(int i)
{
    return i == 23 ? "Oversampling" : hostParameters[i].name;
}

// Chain parameter c, 0 to 35. The host drives chain parameter c with its
// parameter c + 1, and the chain names the head's parameters (1 to 21) and
// the simulators' status and model (24 to 29) as the host does; "Power"
// switches the chain on (1), and every other parameter keeps the generic
// record. Two defaults are the chain's own: its preamplifier mode starts at
// 1 and its EQ curve off.
inline Parameter chainParameter(int c)
{
    if (c == 0)
        return {"Power", 1.0f};
    if ((c >= 1 && c <= 21) || (c >= 24 && c <= 29))
    {
        Parameter p = hostParameters[c + 1];
        if (c == 5) // "Preamp Mode"
            p.defaultValue = 1.0f;
        if (c == 26) // "Eq Curve Status"
            p.defaultValue = 0.0f;
        return p;
    }
    return {"Parameter " + std::to_string(c), 0.5f};
}

// Head parameter h, 0 to 21: the host's parameter h + 1, "Power" (1) at 0;
// the head spells its valve type "Poweramp TubesType".
inline Parameter headParameter(int h)
{
    if (h == 0)
        return {"Power", 1.0f};
    Parameter p = hostParameters[h + 1];
    if (h == 20)
        p.name = "Poweramp TubesType";
    return p;
}

} // namespace parameter_table
