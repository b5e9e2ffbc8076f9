#pragma once

#include "framework/GenericParameter.h"
#include "framework/juce_ext/KnobListeningValueLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Controls that draw one frame of a film strip: an image of N equal frames
// stacked vertically, frame 0 at the top, each as wide as the image and
// image height / N high. The frame is stretched to the control's size, so the
// editor's scaling scales the pictures too. A null image draws nothing.
struct FilmStrip
{
    FilmStrip(const juce::Image& strip, int numFrames);

    // The source area of a frame: (0, fh * frame, fw, fh).
    juce::Rectangle<int> frameArea(int frame) const { return {0, frameHeight * frame, frameWidth, frameHeight}; }
    // Draws the frame stretched over the area; nothing for a null image.
    void drawFrame(juce::Graphics& g, int frame, juce::Rectangle<int> area) const;

    juce::Image image;
    int frameCount;
    int frameWidth;
    int frameHeight;
};

// A rotary knob (drag up or down) showing the frame of its value. A right
// click opens the value label's text editor, when it has one.
class FilmStripKnob : public juce::Slider
{
public:
    // The knob starts at one frame's size, range 0..1, double-click (or
    // Alt-click) back to 0.5, no text box, no pop-up menu.
    FilmStripKnob(const juce::Image& filmStrip, int numFrames, const juce::String& componentName);
    ~FilmStripKnob() override;

    // Makes the label follow this knob (and no other) and show its value
    // through the mapper. Nothing for a null label.
    void setValueLabel(KnobListeningValueLabel* label, const Vantor::ParameterTextToValueMapper& mapper);
    KnobListeningValueLabel* getValueLabel() const { return valueLabel; }

    // The frame shown at a value: trunc((v - lo) / (hi - lo) * N), at most N - 1.
    int frameForValue(double value) const;
    int getFrameCount() const { return strip.frameCount; }
    int getFrameWidth() const { return strip.frameWidth; }
    int getFrameHeight() const { return strip.frameHeight; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

    // The frame last drawn, resampled to the knob's size: kept until the
    // frame or the size changes, so repaints of a knob that has not moved
    // cost no resampling.
    const juce::Image& getScaledFrame() const { return scaledFrame; }
    int getScaledFrameIndex() const { return scaledFrameIndex; }

private:
    FilmStrip strip;
    KnobListeningValueLabel* valueLabel = nullptr;
    juce::Image scaledFrame;
    int scaledFrameIndex = -1;

    JUCE_DECLARE_NON_COPYABLE(FilmStripKnob)
};

// An on/off switch: frame 1 of a two-frame strip while on, frame 0 while off.
class FilmStripToggleButton : public juce::ToggleButton
{
public:
    FilmStripToggleButton(const juce::Image& filmStrip, const juce::String& componentName);
    ~FilmStripToggleButton() override;

    void paint(juce::Graphics& g) override;

    const FilmStrip& getFilmStrip() const { return strip; }

private:
    FilmStrip strip;

    JUCE_DECLARE_NON_COPYABLE(FilmStripToggleButton)
};

// A momentary push button: frame 1 of a two-frame strip while held down.
class FilmStripKickButton : public juce::Button
{
public:
    FilmStripKickButton(const juce::Image& filmStrip, const juce::String& componentName);
    ~FilmStripKickButton() override;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const FilmStrip& getFilmStrip() const { return strip; }

private:
    FilmStrip strip;

    JUCE_DECLARE_NON_COPYABLE(FilmStripKickButton)
};
