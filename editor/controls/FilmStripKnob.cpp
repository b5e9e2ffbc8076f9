/*
 * Draws controls from a vertical film strip. FilmStrip turns a frame number into its source
 * rectangle and stretches that frame over an area. The knob turns its slider value into a frame
 * and caches that frame resampled to its own size. The two buttons show frame 1 or frame 0 from
 * their toggle or pressed state. A right click on the knob opens the linked value label's text
 * editor instead of starting a drag.
 */
#include "editor/controls/FilmStripKnob.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Film strip

FilmStrip::FilmStrip(const juce::Image& strip, int numFrames)
    : image(strip),
      // A strip has at least one frame; no division by zero below.
      frameCount(juce::jmax(1, numFrames)),
      frameWidth(strip.isValid() ? strip.getWidth() : 0),
      frameHeight(strip.isValid() ? strip.getHeight() / frameCount : 0)
{
}

void FilmStrip::drawFrame(juce::Graphics& g, int frame, juce::Rectangle<int> area) const
{
    if (!image.isValid())
        return;
    const juce::Rectangle<int> source = frameArea(frame);
    g.drawImage(image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), source.getX(), source.getY(),
                source.getWidth(), source.getHeight());
}

// ---------------------------------------------------------------------------
// Knob

FilmStripKnob::FilmStripKnob(const juce::Image& filmStrip, int numFrames, const juce::String& componentName)
    : juce::Slider(componentName), strip(filmStrip, numFrames)
{
    // The control starts at one frame's own size; the layout may resize it later, and paint
    // stretches the frame to fit.
    setSize(strip.frameWidth, strip.frameHeight);
    setRange(0.0, 1.0, 0.0);
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue(true, 0.5, juce::ModifierKeys::altModifier);
    setPopupMenuEnabled(false);
}

FilmStripKnob::~FilmStripKnob() = default;

// Detaches the label from any other knob it listened to before attaching it here, so one label
// never follows two knobs; calling this again for the same knob leaves a single registration.
void FilmStripKnob::setValueLabel(KnobListeningValueLabel* label, const Vantor::ParameterTextToValueMapper& mapper)
{
    if (label == nullptr)
        return;
    valueLabel = label;
    if (label->slider != nullptr && label->slider != this)
        label->slider->removeListener(label);
    label->slider = this;
    addListener(label); // JUCE ignores a listener it already holds
    label->mapper = mapper;
    // From now on the text comes from the mapper, the first text too.
    label->textFunction = nullptr;
    // Pushes the current value through the new mapper at once, so the label does not wait for the
    // first movement.
    label->sliderValueChanged(this);
}

int FilmStripKnob::frameForValue(double value) const
{
    const double low = getMinimum();
    const double high = getMaximum();
    // Example: range 0..1 with 64 frames, value 0.5 gives 32.0 and so frame 32; value 1.0 gives
    // 64, which is clamped to 63 below.
    const double position = (value - low) / (high - low) * static_cast<double>(strip.frameCount);
    // An empty range or a value outside it must not become an index outside the strip.
    if (!std::isfinite(position) || position < 0.0)
        return 0;
    if (position >= static_cast<double>(strip.frameCount))
        return strip.frameCount - 1;
    return static_cast<int>(position);
}

void FilmStripKnob::paint(juce::Graphics& g)
{
    // A strip with more frames than pixels of height has frames 0 high; nothing is drawn then, nor
    // at zero size, so rescaled never gets an empty target.
    if (!strip.image.isValid() || strip.frameHeight <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return;
    const int frame = frameForValue(getValue());
    // Resamples only when the frame or the knob's size has changed since the last paint; otherwise
    // the cached image is drawn as it is.
    if (frame != scaledFrameIndex || !scaledFrame.isValid() || scaledFrame.getWidth() != getWidth() ||
        scaledFrame.getHeight() != getHeight())
    {
        scaledFrame = strip.image.getClippedImage(strip.frameArea(frame)).rescaled(getWidth(), getHeight());
        scaledFrameIndex = frame;
    }
    g.drawImageAt(scaledFrame, 0, 0);
}

void FilmStripKnob::mouseDown(const juce::MouseEvent& event)
{
    // A right click types a value instead of turning the knob.
    if (event.mods.isRightButtonDown())
    {
        if (valueLabel != nullptr)
        {
            valueLabel->setVisible(true);
            valueLabel->showEditor();
        }
        return;
    }
    juce::Slider::mouseDown(event);
}

void FilmStripKnob::mouseDoubleClick(const juce::MouseEvent& event)
{
    // Right double clicks are dropped, so the right button that opened the label cannot also
    // trigger the double-click reset to 0.5.
    if (event.mods.isRightButtonDown())
        return;
    juce::Slider::mouseDoubleClick(event);
}

// ---------------------------------------------------------------------------
// Buttons

FilmStripToggleButton::FilmStripToggleButton(const juce::Image& filmStrip, const juce::String& componentName)
    : juce::ToggleButton(componentName), strip(filmStrip, 2)
{
    setSize(strip.frameWidth, strip.frameHeight);
}

FilmStripToggleButton::~FilmStripToggleButton() = default;

void FilmStripToggleButton::paint(juce::Graphics& g)
{
    strip.drawFrame(g, getToggleState() ? 1 : 0, getLocalBounds());
}

FilmStripKickButton::FilmStripKickButton(const juce::Image& filmStrip, const juce::String& componentName)
    : juce::Button(componentName), strip(filmStrip, 2)
{
    setSize(strip.frameWidth, strip.frameHeight);
}

FilmStripKickButton::~FilmStripKickButton() = default;

void FilmStripKickButton::paintButton(juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    strip.drawFrame(g, shouldDrawButtonAsDown ? 1 : 0, getLocalBounds());
}
