#pragma once

#include "core/HashMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace Vantor
{
namespace juce_ext
{

// Proportional layout against a fixed reference size: components are sized
// and placed in reference pixels, scaled by the laid-out component's (an
// editor's or one of its panels') current width over the reference width.
// Each component's size is remembered the first time the helper sees it and
// scaled from there on.
class ComponentResizeHelper
{
public:
    // A component's size in reference pixels.
    struct Dimensions
    {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    ComponentResizeHelper(juce::Component* owningEditor, int width, int height);

    // Bounds (0, 0, scaled width, scaled height).
    void scaleComponent(juce::Component* component);
    // Size to the scaled size, then the centre to the scaled (x, y).
    void placeComponent(juce::Component* component, int x, int y);
    // As placeComponent, with the size scaled by no less than smallestScale:
    // for a control whose text must stay legible when the editor is small.
    void placeComponent(juce::Component* component, int x, int y, double smallestScale);
    // The centre to the scaled (x, y); the size stays.
    void moveComponent(juce::Component* component, int x, int y);

    // The editor's current width over the reference width.
    double getScale() const;
    // s times a reference length, to the nearest integer, halves to even.
    int scaled(int referenceLength) const;
    // The same at any scale.
    static int scaledBy(double scale, int referenceLength);

    // The component laid out.
    juce::Component* editor;
    std::int32_t referenceWidth;
    std::int32_t referenceHeight;
    // Keyed by the component's address; only grows.
    HashMap<void const*, Dimensions, DefaultHashGenerator> sizes;

private:
    // The remembered size, taken from the component when it is new.
    Dimensions rememberedSize(const juce::Component* component);
};

} // namespace juce_ext
} // namespace Vantor
