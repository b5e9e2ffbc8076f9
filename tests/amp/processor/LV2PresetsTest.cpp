// The factory programs in an LV2 host's preset list, read and loaded through
// lilv as jalv, Ardour and other lilv hosts do: the bundle lists one preset
// per program of the factory bank, under the bank's name; loading one
// (lilv_state_restore: the state, then the port values) leaves the instance
// holding the program's values, routing included, on its ports and in its
// parameters, and playing what choosing the program in the editor's menu
// plays, sample for sample.

#include "ProcessorTestSupport.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "editor/presets/PresetMenu.h"
#include "support/PluckedString.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace processor_test;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr const char* factoryBank = "KELM AUDIO";

std::string textOf(const Vantor::String& s)
{
    return std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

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

// A preset as a host's preset menu shows it.
struct ListedPreset
{
    std::string uri, label, bank;
};

// The bundle as a host reads it: its manifest, then each preset's own
// description as the host loads it (lilv_world_load_resource).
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
        if (plugin == nullptr)
            return;
        // The parameters' ports: the control inputs that are not designated
        // (free-wheeling, enabled), in the parameters' order.
        LilvNode* controlPort = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* inputPort = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* designation = lilv_new_uri(world, LV2_CORE__designation);
        for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            LilvNodes* designations = lilv_port_get_value(plugin, port, designation);
            if (lilv_port_is_a(plugin, port, controlPort) && lilv_port_is_a(plugin, port, inputPort) &&
                lilv_nodes_size(designations) == 0)
                parameterPorts.push_back(p);
            lilv_nodes_free(designations);
        }
        lilv_node_free(designation);
        lilv_node_free(inputPort);
        lilv_node_free(controlPort);

        LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
        LilvNode* bankProperty = lilv_new_uri(world, LV2_PRESETS__bank);
        LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
        LilvNodes* related = lilv_plugin_get_related(plugin, presetClass);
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
            presets.push_back(listed);
        }
        lilv_nodes_free(related);
        lilv_node_free(label);
        lilv_node_free(bankProperty);
        lilv_node_free(presetClass);
    }
    ~Bundle() { lilv_world_free(world); }

    static Bundle& get()
    {
        static Bundle bundle;
        return bundle;
    }

    uint32_t port(const char* symbol) const
    {
        LilvNode* s = lilv_new_string(world, symbol);
        const LilvPort* p = lilv_plugin_get_port_by_symbol(plugin, s);
        lilv_node_free(s);
        return p != nullptr ? lilv_port_get_index(plugin, p) : UINT32_MAX;
    }

    // The listed preset of that label; null when there is none.
    const ListedPreset* preset(const std::string& label) const
    {
        for (const ListedPreset& p : presets)
            if (p.label == label)
                return &p;
        return nullptr;
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    std::vector<uint32_t> parameterPorts;
    std::vector<ListedPreset> presets;
};

// One instance with stereo audio ports and every control port connected, at
// its declared default; presets loaded as lilv hosts load them.
class Instance
{
public:
    Instance()
    {
        options = {{LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), map(LV2_ATOM__Int),
                    &maxBlockLength},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        mapFeature = {LV2_URID__map, map.feature()};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        instance = lilv_plugin_instantiate(Bundle::get().plugin, rate, features);
        if (instance == nullptr)
            return;
        const uint32_t ports = lilv_plugin_get_num_ports(Bundle::get().plugin);
        controls.assign(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(Bundle::get().plugin, nullptr, nullptr, controls.data());
        for (uint32_t p = 0; p < ports; ++p)
        {
            if (std::isnan(controls[p]))
                controls[p] = 0.0f;
            lilv_instance_connect_port(instance, p, &controls[p]);
        }
        const char* const symbols[] = {"audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2"};
        for (int c = 0; c < 4; ++c)
        {
            audio[c].assign(block, 0.0f);
            lilv_instance_connect_port(instance, Bundle::get().port(symbols[c]), audio[c].data());
        }
        lilv_instance_activate(instance);
    }

    ~Instance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }

    explicit operator bool() const { return instance != nullptr; }

    // The preset's state and port values, as lilv hosts load a preset; false
    // when lilv cannot read it.
    bool load(const ListedPreset& preset)
    {
        LilvNode* uri = lilv_new_uri(Bundle::get().world, preset.uri.c_str());
        LilvState* state = lilv_state_new_from_world(Bundle::get().world, map.feature(), uri);
        lilv_node_free(uri);
        if (state == nullptr)
            return false;
        lilv_state_restore(state, instance, &Instance::setPortValue, this, 0, features);
        lilv_state_free(state);
        return true;
    }

    // The control port of host parameter i.
    float& parameterPort(int i) { return controls[Bundle::get().parameterPorts.at(static_cast<size_t>(i))]; }

    // One block of both channels in, both out.
    void run(const float* left, const float* right, float* outLeft, float* outRight)
    {
        std::copy(left, left + block, audio[0].begin());
        std::copy(right, right + block, audio[1].begin());
        lilv_instance_run(instance, block);
        std::copy(audio[2].begin(), audio[2].end(), outLeft);
        std::copy(audio[3].begin(), audio[3].end(), outRight);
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
            if (key == s.key)
                s.block.fromBase64Encoding(
                    juce::String::fromUTF8(static_cast<const char*>(value), static_cast<int>(size)));
            return LV2_STATE_SUCCESS;
        };
        if (iface == nullptr ||
            iface->save(lilv_instance_get_handle(instance), store, &saved, 0, features) != LV2_STATE_SUCCESS)
            return {};
        return saved.block;
    }

private:
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& instance = *static_cast<Instance*>(self);
        const uint32_t port = Bundle::get().port(symbol);
        if (port < instance.controls.size() && size == sizeof(float) && type == instance.map(LV2_ATOM__Float))
            std::memcpy(&instance.controls[port], value, sizeof(float));
    }

    UridMap map;
    int32_t maxBlockLength = block;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, optionsFeature{}, boundedFeature{};
    const LV2_Feature* const features[4] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<float> audio[4];
};

// The program a state block holds, read onto the processor's start program.
Vantor::Program programIn(const juce::MemoryBlock& state)
{
    Vantor::Program program = RoVaAudioApplication::createStartProgram();
    Vantor::Variant document;
    const Vantor::String text(static_cast<const char*>(state.getData()),
                              static_cast<std::int64_t>(state.isEmpty() ? 0 : state.getSize() - 1));
    EXPECT_TRUE(Vantor::JSON::parse(text, document).success) << "state: " << text.getBytes();
    EXPECT_TRUE(program.fromJSON(document).success);
    return program;
}

std::string routingOf(Vantor::Program& program)
{
    const Vantor::ParametricComponent::Metadata* routing = program.findMetadata(RoVaMetadata::routingKey);
    return routing != nullptr && routing->value.isString() ? textOf(routing->value.getString()) : "<none>";
}

// A guitar part on the left, another on the right, for 'blocks' blocks.
struct StereoInput
{
    std::vector<float> left, right;

    explicit StereoInput(int blocks)
        : left(static_cast<size_t>(blocks * block), 0.0f), right(static_cast<size_t>(blocks * block), 0.0f)
    {
        std::uint32_t seed = 7;
        const double length = static_cast<double>(left.size()) / rate;
        for (double t = 0.0; t < length; t += 0.3)
        {
            quarnet_test::addPluck(left, rate, {82.41, t, 0.28, 0.996, 0.6, 0.5}, seed);
            quarnet_test::addPluck(right, rate, {196.0, t + 0.1, 0.25, 0.995, 0.4, 0.4}, seed);
        }
    }
};

} // namespace

TEST(LV2Presets, TheHostListsEveryFactoryProgramUnderItsBank)
{
    const Bundle& bundle = Bundle::get();
    ASSERT_NE(bundle.plugin, nullptr);
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    ASSERT_EQ(textOf(bank.name), factoryBank);
    std::vector<std::string> expected, listed;
    for (int p = 0; p < bank.programs.getSize(); ++p)
        expected.push_back(std::string(factoryBank) + " > " + textOf(bank.programs[p]->name));
    for (const ListedPreset& preset : bundle.presets)
        listed.push_back(preset.bank + " > " + preset.label);
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(expected.size(), 11u);
}

// Every factory program loaded from the host's list, each time after the
// host had set every port elsewhere: the ports the restore wrote and the
// parameters the plug-in then holds (its state block) are the program's, and
// so is its routing.
TEST(LV2Presets, LoadingAFactoryPresetGivesTheProgramsValuesOnThePortsAndInTheParameters)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    ASSERT_EQ(textOf(bank.name), factoryBank);
    ASSERT_EQ(Bundle::get().parameterPorts.size(), static_cast<size_t>(RoVaAudioApplication::numParameters));
    Instance instance;
    ASSERT_TRUE(instance);
    std::vector<float> silence(block, 0.0f), left(block), right(block);
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        Vantor::Program& program = *bank.programs[p];
        SCOPED_TRACE(textOf(program.name));
        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
            instance.parameterPort(i) = 0.37f;
        instance.run(silence.data(), silence.data(), left.data(), right.data());
        const ListedPreset* preset = Bundle::get().preset(textOf(program.name));
        ASSERT_NE(preset, nullptr);
        ASSERT_TRUE(instance.load(*preset));
        instance.run(silence.data(), silence.data(), left.data(), right.data());

        Vantor::Program held = programIn(instance.state());
        ASSERT_EQ(held.getNumParameters(), RoVaAudioApplication::numParameters);
        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
        {
            const float value = program.parameters[i]->value.load();
            EXPECT_EQ(instance.parameterPort(i), value) << "port of " << textOf(program.parameters[i]->name);
            EXPECT_EQ(held.parameters[i]->value.load(), value) << textOf(program.parameters[i]->name);
        }
        EXPECT_EQ(routingOf(held), routingOf(program));
        EXPECT_EQ(textOf(held.name), textOf(program.name));
    }
}

// "High Gain Lead", then "American Clean" (the program a new instance
// starts on), each loaded from the host's list in one instance and chosen
// in the editor's menu of a processor beside it, the same guitar parts
// playing through both: the same output, sample for sample, on both
// channels. (A load that changed nothing would leave the host on the
// program it started on, or on "High Gain Lead".)
TEST(LV2Presets, LoadingAmericanCleanPlaysWhatChoosingItInTheEditorPlays)
{
    clearBanksFolder();
    installFactoryBank();
    Instance host;
    ASSERT_TRUE(host);
    RoVaAudioApplication processor;
    processor.prepareToPlay(rate, block);
    std::unique_ptr<RoVaAudioApplicationEditor> editor(
        dynamic_cast<RoVaAudioApplicationEditor*>(processor.createEditor()));
    ASSERT_NE(editor, nullptr);

    const auto chooseInEditor = [&](const char* name)
    {
        Vantor::ProgramBankAggregator& list = processor.getProgramBankAggregator();
        const int b = list.indexOfBank(factoryBank);
        ASSERT_GE(b, 0);
        const int p = list.banks[b].indexOfProgram(name);
        ASSERT_GE(p, 0);
        editor->presetSelector.setSelectedId(PresetMenu::programId(b, p), juce::sendNotificationSync);
        ASSERT_EQ(textOf(processor.findCurrentProgram()->name), name);
    };
    const auto loadInHost = [&](const char* name)
    {
        const ListedPreset* preset = Bundle::get().preset(name);
        ASSERT_NE(preset, nullptr) << name << " is not in the host's list";
        ASSERT_TRUE(host.load(*preset));
    };

    constexpr int blocksPerProgram = 48; // past the 250 ms warm-up
    const StereoInput input(2 * blocksPerProgram);
    std::vector<float> expected[2], played[2];
    for (int c = 0; c < 2; ++c)
    {
        expected[c].assign(input.left.size(), 0.0f);
        played[c].assign(input.left.size(), 0.0f);
    }
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < 2 * blocksPerProgram; ++b)
    {
        if (b == 0 || b == blocksPerProgram)
        {
            const char* name = b == 0 ? "High Gain Lead" : "American Clean";
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(chooseInEditor(name));
            ASSERT_NO_FATAL_FAILURE(loadInHost(name));
        }
        const size_t at = static_cast<size_t>(b * block);
        buffer.copyFrom(0, 0, input.left.data() + at, block);
        buffer.copyFrom(1, 0, input.right.data() + at, block);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy(buffer.getReadPointer(c), buffer.getReadPointer(c) + block, expected[c].begin() + at);
        host.run(input.left.data() + at, input.right.data() + at, played[0].data() + at, played[1].data() + at);
    }

    const int half = blocksPerProgram * block;
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        for (int part = 0; part < 2; ++part)
        {
            const int from = part * half;
            EXPECT_GT(energy(expected[c].data() + from + half / 2, half / 2), 0.0) << "part " << part << " is silent";
            int first = -1;
            for (int i = from; i < from + half && first < 0; ++i)
                if (std::memcmp(&expected[c][static_cast<size_t>(i)], &played[c][static_cast<size_t>(i)],
                                sizeof(float)) != 0)
                    first = i;
            EXPECT_EQ(first, -1) << "from sample " << first << " of "
                                 << (part == 0 ? "High Gain Lead" : "American Clean") << " on: the editor's "
                                 << (first >= 0 ? expected[c][static_cast<size_t>(first)] : 0.0f) << ", the host's "
                                 << (first >= 0 ? played[c][static_cast<size_t>(first)] : 0.0f);
        }
    }
}
