#pragma once

// The LV2 plug-in's face to its host. JUCE 7.0.5's LV2 wrapper publishes the
// processor's parameters as LV2 parameters, set by patch messages on an atom
// port, which most LV2 hosts neither automate nor set from the command line.
// This layer stands between the host and JUCE's wrapper (whose descriptors the
// build renames) and gives the host one input control port per parameter:
//
// - The ports are the truth: what an instance plays is what its ports say.
//   At its first run and at the first run after a state restore every port's
//   value is applied (a host restores the state, then sets the ports: a
//   preset or session comes back as its ports were saved); at other runs a
//   port whose value changed sets its parameter, on the audio thread, with
//   the value as given (JUCE's wrapper snaps one from a patch message to the
//   parameter's step, 0.01, where the VST3 passes it exactly) and quietly, as
//   the VST3's process sets one: no listener is called from there (their
//   calls lock mutexes), the processor takes the value from the parameter.
// - Sessions of earlier versions: the state carries a version of its own
//   (stateVersionUri, beside JUCE's state block). Earlier versions saved
//   none, and applied no port the host left at its declared default (the
//   processor kept what its state or its program said); restoring such a
//   state, the ports that sit at those earlier defaults leave the state's
//   values playing, as they played then. Until the host's port has moved
//   from there, a save writes no version either, so that the session keeps
//   that sound when it is reopened.
// - Plug-in to host: what the processor changes itself (the editor, a program,
//   a bank, an undo, a restored state; programs set the parameters without
//   telling their listeners) each run finds by comparing the parameters with
//   the values last agreed with the host; the UI (LV2UIPorts) writes those
//   values to the host's ports from its idle callback and brackets the
//   editor's gestures with the host's touch feature. Who owns a parameter decides which side
//   moves it: the editor between its gesture's begin and end (the host's port
//   then only follows the editor and is not taken), the host otherwise.
//
// It also supplies what JUCE's wrapper requires and simple hosts (lv2apply)
// do not give: a URID map, a maximum block length (a longer run is split) and
// the bounded-block-length feature. What a host gives is checked: a control
// value that is not finite is ignored, others are limited to the port's
// range; a port index the plug-in does not have is ignored; an audio input
// left unconnected reads silence; a sample rate that is not finite and
// positive fails at instantiation.

#include "LV2JuceWrapper.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarnet_lv2
{

constexpr int fallbackMaxBlockLength = 4096;

// For a host built with the plug-in (the tests): an instance's processor, as
// the editor reaches it, asked for through the plug-in's extension data.
constexpr const char* processorAccessUri = JucePlugin_LV2URI "#processorAccess";

struct ProcessorAccess
{
    juce::AudioProcessor* (*processorOf)(LV2_Handle instance);
};

inline std::uint32_t bitsOf(float v) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A URID map for hosts that give none.
class FallbackURIDMap
{
public:
    LV2_URID_Map feature() { return {this, &FallbackURIDMap::map}; }

private:
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<FallbackURIDMap*>(handle);
        const auto found = self.ids.find(uri);
        if (found != self.ids.end())
            return found->second;
        const auto id = static_cast<LV2_URID>(self.ids.size() + 1);
        self.ids.emplace(uri, id);
        return id;
    }

    std::map<std::string, LV2_URID> ids;
};

// One parameter as the audio thread, the UI and the state's save share it.
struct SharedParameter
{
    // What the processor set itself, from the audio thread to the UI.
    std::atomic<float> value{0.0f};
    std::atomic<std::uint32_t> version{0};
    // Set by the UI between the editor's gesture's begin and end.
    std::atomic<bool> editorOwns{false};
    // Set by the audio thread while the host's port still holds an earlier
    // version's default that a restored state of that version overrode.
    std::atomic<bool> portBehindState{false};

    void publish(float v) noexcept
    {
        value.store(v, std::memory_order_relaxed);
        version.fetch_add(1, std::memory_order_release);
    }
};

class LV2PluginPorts
{
public:
    static LV2PluginPorts* create(double rate, const char* bundle, const LV2_Feature* const* hostFeatures);

    ~LV2PluginPorts();

    // Any index, any pointer: a port the host does not have is ignored.
    void connect(uint32_t port, void* data);

    // The processor starts from rest, as a fresh instance does (and as the
    // VST3 at its activation); the first run takes the host's ports.
    void activate();

    void deactivate();

    // The key of the state's version, and the version this one saves.
    static constexpr const char* stateVersionUri = JucePlugin_LV2URI ":StateVersion";
    static constexpr int32_t stateVersion = 1;

    // The state interface's save and restore, through JUCE's wrapper, with
    // the state's version beside JUCE's block; after a restore every port is
    // applied again (but those at an earlier version's defaults, when the
    // state is that version's).
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                          const LV2_Feature* const* features);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags,
                             const LV2_Feature* const* features);

    // The one UI of this instance: JUCE's wrapper hands a second UI the
    // editor the first holds, which the first UI's clean-up then deletes.
    bool claimUi() { return !uiOpen.exchange(true); }
    void releaseUi() { uiOpen.store(false); }
    // An address inside the copy of the plug-in's binary that made the
    // instance. A host that finds two installations of the plug-in (the
    // package's and a build in ~/.lv2, say) may load the UI from the other
    // one's binary and hand it this copy's instance (see the UI's
    // descriptor). Read from the instance's first member, which every version
    // of this class has kept: the address of its binary's JUCE descriptor.
    const void* addressInItsBinary() const { return juce; }
    bool madeByThisBinary() const { return juce == quarnet_juce_lv2_descriptor(0); }
    // Whether this thread is restoring a state into the instance now.
    bool restoringOnThisThread() const
    {
        return restoringThread.load(std::memory_order_acquire) == std::this_thread::get_id();
    }

    void run(uint32_t samples);

    LV2_Handle getJuceHandle() const { return juceHandle; }
    juce::AudioProcessor& getProcessor() const { return *processor; }
    const std::vector<ParameterPort>& getParameterPorts() const { return parameters; }
    const PortLayout& getLayout() const { return layout; }
    SharedParameter& shared(size_t i) const { return sharedParameters[i]; }
    // The port of the processor's parameter of that index; -1 for none.
    int portOfParameter(int index) const;

private:
    LV2PluginPorts() = default;

    bool start(double rate, const char* bundle, const LV2_Feature* const* hostFeatures);

    LV2_URID urid(const char* uri) { return map.map(map.handle, uri); }

    // JUCE's wrapper reads every input it has: one the host has not
    // connected (or has disconnected) reads silence. An output it skips.
    void connectAudio(uint32_t port, uint32_t offset);

    // The host's ports, to the parameters: those that changed, or all.
    void takeHostChanges(bool takePorts);
    const LV2_State_Interface* juceState() const;

    // What the processor changed itself (in this run, or on another thread
    // since the last), for the UI to pass on.
    void readPluginChanges();

    // First, in every version: madeByThisBinary reads it.
    const LV2_Descriptor* juce = nullptr;
    LV2_Handle juceHandle = nullptr;
    juce::AudioProcessor* processor = nullptr;
    std::vector<ParameterPort> parameters;
    PortLayout layout;

    FallbackURIDMap fallbackMap;
    LV2_URID_Map map{};
    std::vector<LV2_Options_Option> options;
    int32_t maxBlockLengthOption = 0;
    uint32_t maxBlockLength = fallbackMaxBlockLength;
    LV2_Feature mapFeature{}, optionsFeature{}, boundedFeature{};

    std::vector<float*> audioPorts;
    std::vector<float> silence;
    std::vector<const float*> controlPorts;
    std::vector<float> lastPortValues;
    std::atomic<bool> applyEveryPort{true}; // at the first run and after a restore
    // The last state restored was an earlier version's (see restore).
    std::atomic<bool> earlierStateRestored{false};
    // Per parameter port: the default an earlier version declared (NaN for
    // a port it did not have).
    std::vector<float> earlierDefaults;
    std::atomic<std::thread::id> restoringThread{};
    std::atomic<bool> uiOpen{false};
    std::unique_ptr<SharedParameter[]> sharedParameters;
    // Each parameter's value as the host's port has it or has been sent it.
    std::vector<float> agreedValues;
    std::vector<uint64_t> atomOutput; // 8-byte aligned, as atoms are
    LV2_URID chunkUrid = 0;
};

} // namespace quarnet_lv2
