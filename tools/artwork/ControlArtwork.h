#pragma once

// The film strips and icons of the controls: metal knobs whose pointer turns
// from -135 to +135 degrees over the frames, a three-way selector, lamps,
// push buttons and the small arrow keys. Every strip stacks its frames
// vertically, frame 0 at the top.

#include <juce_graphics/juce_graphics.h>

namespace Artwork
{

struct KnobStyle
{
    float radius;          // of the knurled skirt, in frame pixels
    float faceFraction;    // face radius / skirt radius
    juce::Colour skirt;    // knurled side
    juce::Colour face;     // the top's metal tint
    juce::Colour pointer;  // line on the top
    bool metalFace = true; // brushed, spun metal; otherwise moulded plastic
    int knurls = 40;
};

// The angle of a frame: -135 degrees at frame 0 to +135 at the last.
float knobAngleOfFrame(int frame, int numFrames);

juce::Image drawKnobStrip(const KnobStyle& style, int frameSize, int numFrames);
// A pointer ("chicken head") knob with one frame per angle, in degrees.
juce::Image drawSelectorKnobStrip(int frameSize, const juce::Array<float>& anglesInDegrees);
// An indicator lamp: unlit, then lit.
juce::Image drawLampStrip(int frameSize);
// A round metal push button: out, then pushed in with its ring lit.
juce::Image drawMetalButtonStrip(int frameSize);
// A square push button under a lamp: out and dark, then pushed in and lit.
juce::Image drawLedButtonStrip(int frameWidth, int frameHeight);
// A small upright key with an arrow: at rest, then pressed.
juce::Image drawArrowKeyStrip(int frameWidth, int frameHeight, bool pointsRight, juce::Colour arrowColour);

enum class Icon
{
    previous,
    next,
    resize
};
juce::Image drawIcon(Icon icon, int size);

} // namespace Artwork
