#include "editor/panels/ModelSelector.h"

ModelSelector::ModelSelector(int numModels)
    : count(numModels < 1 ? 1 : numModels),
      step(1.0f / static_cast<float>(count)),
      half(1.0f / static_cast<float>(2 * count))
{
}

int ModelSelector::modelOf(float value) const
{
    // Host values are outside input: no NaN or huge value reaches the int.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return count - 1;
    const int model = static_cast<int>(static_cast<float>(count) * value);
    return model >= count ? count - 1 : model;
}

float ModelSelector::valueOf(int model) const
{
    return static_cast<float>(model) * step + half;
}

float ModelSelector::nextValue(float value) const
{
    const int model = modelOf(value);
    return valueOf(model == count - 1 ? 0 : model + 1);
}

float ModelSelector::previousValue(float value) const
{
    const int model = modelOf(value);
    return valueOf(model == 0 ? count - 1 : model - 1);
}
