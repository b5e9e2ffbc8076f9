/*
 * Lays out components proportionally against a reference size. Each public call first looks up the
 * component's remembered reference size, which is recorded from its current size the first time
 * the helper sees it. It then multiplies lengths by the editor's current width over the reference
 * width and rounds them through scaledBy, which also clamps the result into int range. Placement
 * sets the size before moving the centre.
 */
#include "framework/juce_ext/ComponentResizeHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vantor
{
namespace juce_ext
{

ComponentResizeHelper::ComponentResizeHelper(juce::Component* owningEditor, int width, int height)
    : editor(owningEditor), referenceWidth(width), referenceHeight(height), sizes(16, 0.75f)
{
}

double ComponentResizeHelper::getScale() const
{
    // Example: an editor 600 wide against a reference width of 400 gives 1.5, so a reference
    // length of 40 becomes 60.
    return static_cast<double>(editor->getWidth()) / static_cast<double>(referenceWidth);
}

int ComponentResizeHelper::scaled(int referenceLength) const
{
    return scaledBy(getScale(), referenceLength);
}

int ComponentResizeHelper::scaledBy(double scale, int referenceLength)
{
    // The default rounding mode rounds halves to the even neighbour. A scale
    // without meaning (a zero reference width) places nothing out of range.
    const double value = std::nearbyint(scale * static_cast<double>(referenceLength));
    // NaN and infinities become 0. Finite values beyond int clamp to the nearest limit, compared
    // as doubles because both int limits convert to double exactly.
    if (!std::isfinite(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // Examples at scale 1.5: 3 gives 4.5, which rounds to 4; 5 gives 7.5, which rounds to 8.
    return static_cast<int>(value);
}

ComponentResizeHelper::Dimensions ComponentResizeHelper::rememberedSize(const juce::Component* component)
{
    const void* const key = component;
    // The first size seen is kept, so the helper's own setSize calls never feed back into it and
    // repeated layouts scale from the original size instead of compounding.
    if (auto* entry = sizes.findEntry(key))
        return entry->value;
    Dimensions dimensions;
    dimensions.width = component->getWidth();
    dimensions.height = component->getHeight();
    sizes.set(key, dimensions);
    return dimensions;
}

void ComponentResizeHelper::scaleComponent(juce::Component* component)
{
    if (component == nullptr)
        return;
    const Dimensions size = rememberedSize(component);
    // Unlike placeComponent, this pins the component to the origin.
    component->setBounds(0, 0, scaled(size.width), scaled(size.height));
}

void ComponentResizeHelper::placeComponent(juce::Component* component, int x, int y)
{
    if (component == nullptr)
        return;
    const Dimensions size = rememberedSize(component);
    // The size must be set first: setCentrePosition works from the current size, so moving first
    // would offset the component by half its old size.
    component->setSize(scaled(size.width), scaled(size.height));
    moveComponent(component, x, y);
}

void ComponentResizeHelper::placeComponent(juce::Component* component, int x, int y, double smallestScale)
{
    if (component == nullptr)
        return;
    const Dimensions size = rememberedSize(component);
    // Only the size gets this floor; the position still scales by getScale. Example: at scale 0.5
    // with smallestScale 0.8, a width of 40 becomes 32 rather than 20.
    const double scale = std::max(getScale(), smallestScale);
    component->setSize(scaledBy(scale, size.width), scaledBy(scale, size.height));
    moveComponent(component, x, y);
}

void ComponentResizeHelper::moveComponent(juce::Component* component, int x, int y)
{
    if (component == nullptr)
        return;
    // Through the centre, so a transform set on the component is taken into account.
    component->setCentrePosition(scaled(x), scaled(y));
}

} // namespace juce_ext
} // namespace Vantor
