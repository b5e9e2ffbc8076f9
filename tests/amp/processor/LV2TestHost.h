#pragma once

// An LV2 host for the tests, on lilv (the host library jalv, Ardour and most
// LV2 hosts use): the built bundle as lilv reads it, and instances of it with
// every port connected to buffers of the test's own.

#include "amp/processor/RoVaAudioApplication.h"
#include "support/QuarnetPluginFormats.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace lv2_test
{

constexpr double rate = 48000.0;
// Where tests look for sound past a start: 250 ms and a block, as long as
// earlier versions stayed silent.
constexpr int warmUp = 12000 + 512;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t firstParameterPort = 7;

class UridMap
{
public:
    LV2_URID operator()(const char* uri) { return lookUp(this, uri); }
    LV2_URID_Map* feature() { return &map; }

private:
    static LV2_URID lookUp(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*>(handle)->ids;
        return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, &lookUp};
};

// The bundle as lilv reads it from its Turtle files.
struct Bundle
{
    Bundle() : world(lilv_world_new())
    {
        LilvNode* folder = lilv_new_file_uri(world, nullptr, QUARNET_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, folder);
        lilv_node_free(folder);
        LilvNode* uri = lilv_new_uri(world, QUARNET_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~Bundle() { lilv_world_free(world); }

    uint32_t port(const char* symbol) const
    {
        LilvNode* s = lilv_new_string(world, symbol);
        const LilvPort* p = lilv_plugin_get_port_by_symbol(plugin, s);
        lilv_node_free(s);
        return p != nullptr ? lilv_port_get_index(plugin, p) : UINT32_MAX;
    }

    static Bundle& get()
    {
        static Bundle bundle;
        return bundle;
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
};

// One instance with every port connected: two audio inputs and outputs of
// `capacity` samples, each followed by guard samples the plug-in must never
// touch, and the control ports at their defaults.
inline UridMap& sharedMap()
{
    static UridMap map;
    return map;
}

class Instance
{
public:
    static constexpr int guard = 64;
    static constexpr float guardValue = 1234.5f;

    // maxBlock 0: no maxBlockLength option; features false: none at all.
    // `beforeActivation` sets the host's ports between instantiation and the
    // first activation, as a host restoring a session does.
    Instance(int capacity, int maxBlock, bool features = true, double sampleRate = rate,
             const std::function<void(Instance&)>& beforeActivation = nullptr)
        : capacity(capacity)
    {
        maxBlockLength = maxBlock;
        options = {{LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), map(LV2_ATOM__Int),
                    &maxBlockLength},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        mapFeature = {LV2_URID__map, map.feature()};
        optionsFeature = {LV2_OPTIONS__options, maxBlock > 0 ? options.data() : options.data() + 1};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature* const given[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
        instance = lilv_plugin_instantiate(Bundle::get().plugin, sampleRate, features ? given : nullptr);
        if (instance == nullptr)
            return;
        const uint32_t ports = lilv_plugin_get_num_ports(Bundle::get().plugin);
        controls.assign(ports, 0.0f);
        std::vector<float> defaults(ports);
        lilv_plugin_get_port_ranges_float(Bundle::get().plugin, nullptr, nullptr, defaults.data());
        for (uint32_t p = 0; p < ports; ++p)
        {
            controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port(instance, p, &controls[p]);
        }
        for (int c = 0; c < 4; ++c)
        {
            audio[c].assign(static_cast<size_t>(capacity + guard), guardValue);
            lilv_instance_connect_port(instance, audioPort(c), audio[c].data());
        }
        if (beforeActivation)
            beforeActivation(*this);
        lilv_instance_activate(instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    explicit operator bool() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }
    LV2_URID_Map* urids() { return map.feature(); }

    // The instance's processor, reached as its editor reaches it (through
    // the plug-in's processor access, for hosts built with it): its virtual
    // calls run the plug-in's code.
    RoVaAudioApplication& application() const
    {
        struct ProcessorAccess
        {
            juce::AudioProcessor* (*processorOf)(LV2_Handle instance);
        };
        const auto* access = static_cast<const ProcessorAccess*>(
            lilv_instance_get_extension_data(instance, QUARNET_LV2_URI "#processorAccess"));
        return static_cast<RoVaAudioApplication&>(*access->processorOf(lilv_instance_get_handle(instance)));
    }
    // The processor's parameter i, as it holds it.
    float parameter(int i) const { return application().getHostParameterValue(i); }

    // Audio ports: 0 and 1 the inputs, 2 and 3 the outputs.
    static uint32_t audioPort(int c)
    {
        static const char* const symbols[] = {"audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2"};
        return Bundle::get().port(symbols[c]);
    }

    float& control(const char* symbol) { return controls[Bundle::get().port(symbol)]; }
    // The left input of the last run.
    const std::vector<float>& lastInput() const { return audio[0]; }
    // Audio port c's buffer (as audioPort numbers them) after the last run.
    const std::vector<float>& lastAudio(int c) const { return audio[c]; }
    // The control port of host parameter i (they follow the four audio
    // ports and the latency, free-wheeling and enabled ports).
    float& parameterPort(int i) { return controls[static_cast<size_t>(firstParameterPort + i)]; }

    // n samples of noise (the same on both inputs) from the generator through
    // the instance in one run; the left output.
    std::vector<float> run(int n, std::mt19937& generator)
    {
        std::uniform_real_distribution<float> u(-0.25f, 0.25f);
        for (int i = 0; i < n; ++i)
            audio[0][static_cast<size_t>(i)] = audio[1][static_cast<size_t>(i)] = u(generator);
        lilv_instance_run(instance, static_cast<uint32_t>(n));
        return {audio[2].begin(), audio[2].begin() + n};
    }

    // n samples of each input through the instance in one run; the outputs
    // are then lastAudio(2) and lastAudio(3).
    void run(const float* left, const float* right, int n)
    {
        setInputs(left, right, n);
        lilv_instance_run(instance, static_cast<uint32_t>(n));
    }

    // n samples of each input into the input ports' buffers, for the next run.
    void setInputs(const float* left, const float* right, int n)
    {
        std::copy(left, left + n, audio[0].begin());
        std::copy(right, right + n, audio[1].begin());
    }

    // Whether every sample past the capacity still holds the guard value.
    bool guardsKept() const
    {
        for (const std::vector<float>& channel : audio)
            for (size_t i = static_cast<size_t>(capacity); i < channel.size(); ++i)
                if (channel[i] != guardValue)
                    return false;
        return true;
    }

    // The plug-in's state block, saved through its state interface.
    juce::MemoryBlock state()
    {
        const auto* iface =
            static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        struct Saved
        {
            LV2_URID key;
            juce::MemoryBlock block;
        } saved{map(QUARNET_LV2_URI ":StateString"), {}};
        const auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t,
                              uint32_t) -> LV2_State_Status
        {
            auto& s = *static_cast<Saved*>(handle);
            // JUCE's wrapper keeps the block in its own base-64, as a string.
            if (key == s.key)
                s.block.fromBase64Encoding(
                    juce::String::fromUTF8(static_cast<const char*>(value), static_cast<int>(size)));
            return LV2_STATE_SUCCESS;
        };
        if (iface == nullptr ||
            iface->save(lilv_instance_get_handle(instance), store, &saved, 0, nullptr) != LV2_STATE_SUCCESS)
            return {};
        return saved.block;
    }

    std::string stored(const std::string& parameter) { return quarnet_test::valueInState(state(), parameter); }

private:
    int capacity;
    // One map for every instance: a state saved from one restores into another.
    UridMap& map = sharedMap();
    int32_t maxBlockLength = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, optionsFeature{}, boundedFeature{};
    LilvInstance* instance = nullptr;

public:
    // The host's control values, by port index.
    std::vector<float> controls;

private:
    std::vector<float> audio[4];
};

// lilv's access to the host's control values while it saves or restores.
struct HostPorts
{
    Instance& instance;
    LV2_URID floatType = sharedMap()(LV2_ATOM__Float);

    static const void* get(const char* symbol, void* user, uint32_t* size, uint32_t* type)
    {
        auto& self = *static_cast<HostPorts*>(user);
        const uint32_t port = Bundle::get().port(symbol);
        if (port >= self.instance.controls.size())
            return nullptr;
        *size = sizeof(float);
        *type = self.floatType;
        return &self.instance.controls[port];
    }

    static void set(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<HostPorts*>(user);
        const uint32_t port = Bundle::get().port(symbol);
        if (port < self.instance.controls.size() && size == sizeof(float) && type == self.floatType)
            self.instance.controls[port] = *static_cast<const float*>(value);
    }
};

// The instance's state and port values, as lilv hosts save a session.
inline LilvState* saveState(Instance& instance)
{
    HostPorts ports{instance};
    return lilv_state_new_from_instance(Bundle::get().plugin, instance.get(), sharedMap().feature(), nullptr, nullptr,
                                        nullptr, nullptr, &HostPorts::get, &ports,
                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
}

// A state (a session's, or a preset's from the bundle) restored as lilv
// hosts restore it: the plug-in's state, then the port values.
inline void restoreState(const LilvState* state, Instance& instance)
{
    HostPorts ports{instance};
    lilv_state_restore(state, instance.get(), &HostPorts::set, &ports, 0, nullptr);
}

// A preset as a host's preset menu shows it.
struct ListedPreset
{
    std::string uri, label, bank;
};

// The bundle's presets as a host's preset menu lists them: each preset's
// own description loaded as the host loads it (lilv_world_load_resource).
inline const std::vector<ListedPreset>& listedPresets()
{
    static const std::vector<ListedPreset> presets = []
    {
        std::vector<ListedPreset> list;
        LilvWorld* world = Bundle::get().world;
        LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
        LilvNode* bankProperty = lilv_new_uri(world, LV2_PRESETS__bank);
        LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
        LilvNodes* related = lilv_plugin_get_related(Bundle::get().plugin, presetClass);
        LILV_FOREACH(nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get(related, i);
            lilv_world_load_resource(world, preset);
            ListedPreset listed{lilv_node_as_uri(preset), "<no label>", "<no bank>"};
            if (LilvNode* l = lilv_world_get(world, preset, label, nullptr))
            {
                listed.label = lilv_node_as_string(l);
                lilv_node_free(l);
            }
            if (LilvNode* bank = lilv_world_get(world, preset, bankProperty, nullptr))
            {
                if (LilvNode* l = lilv_world_get(world, bank, label, nullptr))
                {
                    listed.bank = lilv_node_as_string(l);
                    lilv_node_free(l);
                }
                lilv_node_free(bank);
            }
            list.push_back(listed);
        }
        lilv_nodes_free(related);
        lilv_node_free(label);
        lilv_node_free(bankProperty);
        lilv_node_free(presetClass);
        return list;
    }();
    return presets;
}

// Loads the listed preset of that label into the instance as lilv hosts load
// a preset; a test failure when there is none or lilv cannot read it.
inline void loadPreset(const std::string& label, Instance& instance)
{
    const auto listed = std::find_if(listedPresets().begin(), listedPresets().end(),
                                     [&label](const ListedPreset& p) { return p.label == label; });
    ASSERT_NE(listed, listedPresets().end()) << label << " is not in the host's list";
    LilvNode* uri = lilv_new_uri(Bundle::get().world, listed->uri.c_str());
    LilvState* state = lilv_state_new_from_world(Bundle::get().world, sharedMap().feature(), uri);
    lilv_node_free(uri);
    ASSERT_NE(state, nullptr) << "lilv cannot read " << label;
    restoreState(state, instance);
    lilv_state_free(state);
}

// The plug-in's UI (the editor) on an instance, hosted as jalv hosts it: in
// a window of the test's own on the private display, its writes applied to
// the host's control values at once (a run later takes them), its touch
// brackets recorded.
class EditorUi
{
public:
    struct Write
    {
        uint32_t port;
        float value;
        std::thread::id thread = std::this_thread::get_id(); // the caller's
        std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now();
    };

    // `binary`: the UI's binary, the instance's own by default. Another one
    // (a copy of the plug-in's binary elsewhere, as a second installation
    // has) is loaded for the rest of the process, as hosts keep a UI's binary.
    explicit EditorUi(Instance& instanceToShow, const std::string& binary = QUARNET_LV2_BUNDLE "/Quarnet.so")
        : instance(instanceToShow)
    {
        const bool own = binary == QUARNET_LV2_BUNDLE "/Quarnet.so";
        void* library = dlopen(binary.c_str(), own ? RTLD_NOW | RTLD_NOLOAD : RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
        if (own)
            dlclose(library);
        if (descriptor == nullptr)
            return;
        window.setSize(400, 300);
        window.addToDesktop(0);
        window.setVisible(true);
        touch = {this, [](LV2UI_Feature_Handle self, uint32_t port, bool grabbed) {
                     auto& ui = *static_cast<EditorUi*>(self);
                     ui.touches.push_back({port, grabbed ? 1.0f : 0.0f});
                     ui.calls.push_back({grabbed ? Call::grab : Call::release, ui.touches.back()});
                 }};
        accessFeature = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instance.get())};
        parentFeature = {LV2_UI__parent, window.getWindowHandle()};
        mapFeature = {LV2_URID__map, instance.urids()};
        touchFeature = {LV2_UI__touch, &touch};
        const LV2_Feature* const features[] = {&accessFeature, &parentFeature, &mapFeature, &touchFeature, nullptr};
        handle = descriptor->instantiate(descriptor, QUARNET_LV2_URI, QUARNET_LV2_BUNDLE "/", &EditorUi::write, this,
                                         &widget, features);
        if (handle != nullptr)
            idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    }

    ~EditorUi() { close(); }

    explicit operator bool() const { return handle != nullptr; }

    void close()
    {
        if (handle != nullptr)
            descriptor->cleanup(handle);
        handle = nullptr;
    }

    // The host tells the UI every parameter port's value, as hosts do once
    // the UI is made and whenever a port changes.
    void tellPorts()
    {
        for (uint32_t p = firstParameterPort; p < firstParameterPort + 38; ++p)
            descriptor->port_event(handle, p, sizeof(float), 0, &instance.controls[p]);
    }

    void idle()
    {
        if (idleInterface != nullptr)
            idleInterface->idle(handle);
    }

    std::vector<Write> writes;
    std::vector<Write> touches; // value 1 for a grab, 0 for its release
    // Writes and touches in the order the host got them.
    struct Call
    {
        enum Kind
        {
            write,
            grab,
            release
        } kind;
        Write what;
    };
    std::vector<Call> calls;

private:
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        auto& self = *static_cast<EditorUi*>(controller);
        if (format != 0 || size != sizeof(float) || port >= self.instance.controls.size())
            return;
        const float value = *static_cast<const float*>(buffer);
        self.instance.controls[port] = value;
        self.writes.push_back({port, value});
        self.calls.push_back({Call::write, self.writes.back()});
    }

    Instance& instance;
    juce::Component window;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Touch touch{};
    LV2_Feature accessFeature{}, parentFeature{}, mapFeature{}, touchFeature{};
};

} // namespace lv2_test
