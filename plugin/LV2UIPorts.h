#pragma once

// The LV2 UI: JUCE's X11 UI (the processor's editor) behind a layer that
// passes on to the host's control ports what the processor changed itself
// (see LV2PluginPorts.h).

#include "LV2PluginPorts.h"

#include <cstdint>
#include <thread>
#include <vector>

namespace quarnet_lv2
{

// What the host holds as a UI's handle: a UI of this copy of the plug-in's
// binary, or the UI of another copy, to which this one passes the host's
// calls on (see the descriptor, in LV2UIPorts.cpp).
class HostUi
{
public:
    virtual ~HostUi() = default;
    virtual void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) = 0;
    // The idle, resize and options interfaces (those JUCE's UI offers).
    virtual int idle() = 0;
    virtual int resize(int width, int height) = 0;
    virtual uint32_t getOptions(LV2_Options_Option* options) = 0;
    virtual uint32_t setOptions(const LV2_Options_Option* options) = 0;
};

// JUCE's X11 UI (the processor's editor), passing on to the host what the
// processor changed itself.
class LV2UIPorts : public HostUi, private juce::AudioProcessorListener
{
public:
    static LV2UIPorts* create(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                              LV2UI_Controller controller, LV2UI_Widget* widget,
                              const LV2_Feature* const* hostFeatures);

    ~LV2UIPorts() override;

    // The host tells the UI its ports' values.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) override;

    int idle() override;
    int resize(int width, int height) override;
    uint32_t getOptions(LV2_Options_Option* options) override;
    uint32_t setOptions(const LV2_Options_Option* options) override;

private:
    LV2UIPorts(LV2PluginPorts& p, const LV2UI_Descriptor* ui, LV2UI_Handle handle, LV2UI_Write_Function w,
               LV2UI_Controller c, const LV2UI_Touch* t);

    // What the processor reported since the last call (never values it
    // merely holds: the ports are the truth, and the next run brings the
    // processor to them), where the host has another value.
    void sendPluginChanges();

    void sendToHost(size_t i, float v);

    // The editor's gestures, on the UI's thread: the host's touch brackets
    // the values sent. The LV2 UI interface (write, touch) belongs to that
    // thread; and a state restored on any thread applies its program with a
    // gesture per parameter, which the host's ports must not take over the
    // values it restores them to. Those gestures are passed by: what the
    // processor keeps of them after the next run reaches the host from the
    // idle callback, as any change of the processor's own.
    bool isTheEditorsGesture() const;

    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;

    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    LV2PluginPorts& plugin;
    const LV2UI_Descriptor* juceUi;
    LV2UI_Handle juceHandle;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    const LV2UI_Idle_Interface* juceIdle;
    std::vector<float> hostValues;
    std::vector<std::uint32_t> seenVersions;
    // The thread the host made the UI on, which calls its interface.
    const std::thread::id uiThread;

    // The host's touch of a port whose gesture ended is released a little
    // later, from the idle callback: a host that records a port while it is
    // touched (Ardour's Touch automation) records only the value it had
    // before of one written and released at one instant (a switch clicked,
    // every parameter of a program chosen), and then plays that back.
    static constexpr double touchHoldMilliseconds = 100.0;
    struct HeldTouch
    {
        uint32_t port;
        double releaseAt; // juce::Time::getMillisecondCounterHiRes()
    };
    std::vector<HeldTouch> heldTouches;
    // Those due by now, or all.
    void releaseHeldTouches(bool all);
};

} // namespace quarnet_lv2
