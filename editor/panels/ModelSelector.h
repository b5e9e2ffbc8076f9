#pragma once

// A parameter that chooses one of `count` models: the value v names model
// trunc(v * count) in single precision, 1.0 the last one. The panels write the
// middle of a model's band on the host parameters' 0.01 grid
// (Vantor::switchValue), so the amplifier reads back the same model whatever
// rounding the host applies to the value, and hosts show the model's name.
class ModelSelector
{
public:
    explicit ModelSelector(int numModels);

    // The model a value names; a value outside 0..1 names the nearest end,
    // one that is not a number names model 0.
    int modelOf(float value) const;
    // The middle of the model's band, on the 0.01 grid.
    float valueOf(int model) const;
    // The band middles of the models after and before the one the value
    // names, wrapping around.
    float nextValue(float value) const;
    float previousValue(float value) const;

    const int count;
};
