/*
 * Maps a parameter's value to one of count models and back, and steps through the models with
 * wrap-around.
 */
#include "editor/panels/ModelSelector.h"

#include "amp/KnobTaper.h"

// A count below 1 becomes 1, so count − 1 is never negative.
ModelSelector::ModelSelector(int numModels)
    : count(numModels < 1 ? 1 : numModels)
{
}

int ModelSelector::modelOf(float value) const
{
    // Host values are outside input: no NaN or huge value reaches the int.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return count - 1;
    // For example, with count 3, a value of 0.5 gives 1.5, truncated to model 1; the next check
    // catches a float product that rounds up to count.
    const int model = static_cast<int>(static_cast<float>(count) * value);
    return model >= count ? count - 1 : model;
}

float ModelSelector::valueOf(int model) const
{
    return Vantor::switchValue(model, count);
}

float ModelSelector::nextValue(float value) const
{
    const int model = modelOf(value);
    // From the last model the step wraps to model 0.
    return valueOf(model == count - 1 ? 0 : model + 1);
}

float ModelSelector::previousValue(float value) const
{
    const int model = modelOf(value);
    return valueOf(model == 0 ? count - 1 : model - 1);
}
