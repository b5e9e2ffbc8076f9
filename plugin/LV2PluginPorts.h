#pragma once

// The LV2 plug-in's face to its host. JUCE 7.0.5's LV2 wrapper publishes the
// processor's parameters as LV2 parameters, set by patch messages on an atom
// port, which most LV2 hosts neither automate nor set from the command line.
// This layer stands between the host and JUCE's wrapper (whose descriptors the
// build renames) and gives the host one input control port per parameter:
//
// - Host to plug-in: at the start of each run, a control port whose value
//   changed sets its parameter on the audio thread, as JUCE's wrapper sets
//   one from a patch message, but with the value as given: JUCE's wrapper
//   snaps it to the parameter's step (0.01), where the VST3 passes it exactly.
// - Plug-in to host: what the processor changes itself (the editor, a program,
//   a restored state) JUCE's wrapper reports as patch messages on its output;
//   the UI (LV2UIPorts) writes the parameters' values to the host's ports
//   from its idle callback, brackets the editor's gestures with the host's
//   touch feature, and the next run knows those writes as echoes and leaves
//   the processor alone.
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
#include <utility>
#include <vector>

namespace quarnet_lv2
{

constexpr int fallbackMaxBlockLength = 4096;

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

// What the processor set itself, from the audio thread to the UI, and the
// values the UI wrote to the host's port, whose return the audio thread must
// not take for a change by the host.
struct PluginSideValue
{
    static constexpr std::uint32_t none = 0x7FC00001u; // a NaN: never a port value taken

    std::atomic<float> value{0.0f};
    std::atomic<std::uint32_t> version{0};
    std::array<std::atomic<std::uint32_t>, 8> echoes;
    unsigned nextEcho = 0; // the UI's

    PluginSideValue()
    {
        for (auto& e : echoes)
            e.store(none, std::memory_order_relaxed);
    }

    void publish(float v) noexcept
    {
        value.store(v, std::memory_order_relaxed);
        version.fetch_add(1, std::memory_order_release);
    }

    void expectEcho(float v) noexcept
    {
        echoes[nextEcho++ % echoes.size()].store(bitsOf(v), std::memory_order_relaxed);
    }

    bool takeEcho(float v) noexcept
    {
        for (auto& e : echoes)
        {
            std::uint32_t expected = bitsOf(v);
            if (e.compare_exchange_strong(expected, none, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    void forgetEchoes() noexcept
    {
        for (auto& e : echoes)
            e.store(none, std::memory_order_relaxed);
    }
};

class LV2PluginPorts
{
public:
    static LV2PluginPorts* create(double rate, const char* bundle, const LV2_Feature* const* hostFeatures);

    ~LV2PluginPorts();

    // Any index, any pointer: a port the host does not have is ignored.
    void connect(uint32_t port, void* data);

    void activate();

    void deactivate();

    void run(uint32_t samples);

    const LV2_State_Interface* juceState() const;

    LV2_Handle getJuceHandle() const { return juceHandle; }
    juce::AudioProcessor& getProcessor() const { return *processor; }
    const std::vector<ParameterPort>& getParameterPorts() const { return parameters; }
    const PortLayout& getLayout() const { return layout; }
    PluginSideValue& pluginSide(size_t i) const { return pluginSideValues[i]; }

private:
    LV2PluginPorts() = default;

    bool start(double rate, const char* bundle, const LV2_Feature* const* hostFeatures);

    LV2_URID urid(const char* uri) { return map.map(map.handle, uri); }

    // JUCE's wrapper reads every input it has: one the host has not
    // connected (or has disconnected) reads silence. An output it skips.
    void connectAudio(uint32_t port, uint32_t offset);

    // The host's changes of control ports, to the parameters.
    void takeHostChanges(bool takePorts);

    // What the processor changed itself in this run, for the UI to pass on.
    void readPluginChanges();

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
    std::unique_ptr<PluginSideValue[]> pluginSideValues;
    std::vector<char> setByHost;                             // in this run
    std::vector<std::pair<LV2_URID, size_t>> parameterUrids; // sorted by URID
    std::vector<uint64_t> atomOutput;                        // 8-byte aligned, as atoms are
    std::unique_ptr<juce::lv2_shared::PatchSetHelper> patchSet;
    LV2_URID chunkUrid = 0;
};

} // namespace quarnet_lv2
