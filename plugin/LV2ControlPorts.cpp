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
//   the UI writes the parameters' values to the host's ports from its idle
//   callback, brackets the editor's gestures with the host's touch feature,
//   and the next run knows those writes as echoes and leaves the processor
//   alone.
//
// It also supplies what JUCE's wrapper requires and simple hosts (lv2apply)
// do not give: a URID map, a maximum block length (a longer run is split) and
// the bounded-block-length feature. What a host gives is checked: a control
// value that is not finite is ignored, others are limited to the port's
// range; a port index the plug-in does not have is ignored; an audio input
// left unconnected reads silence; a sample rate that is not finite and
// positive fails at instantiation. At build time it writes the bundle's
// Turtle files, with these ports.

#include <juce_audio_processors/juce_audio_processors.h>

#include <juce_audio_processors/format_types/juce_LegacyAudioParameter.cpp>

#include "JuceLV2Defines.h"
#include <juce_audio_processors/format_types/juce_LV2Common.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern "C"
{
    // JUCE's own descriptors, renamed by the build.
    const LV2_Descriptor* quarnet_juce_lv2_descriptor(uint32_t index);
    const LV2UI_Descriptor* quarnet_juce_lv2ui_descriptor(uint32_t index);
}

namespace
{

constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";
constexpr int fallbackMaxBlockLength = 4096;

// The processor JUCE's wrapper made last on this thread (see
// quarnet_juce_lv2_createPluginFilter below).
thread_local juce::AudioProcessor* processorMadeOnThisThread = nullptr;

std::uint32_t bitsOf(float v) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// JUCE's wrapper calls for the feature of that URI by its own name.
struct RecallFeature
{
    int (*doRecall)(const char*);
};

//==============================================================================
// One port per host parameter, in JUCE's order of parameters.
struct ParameterPort
{
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::String id;     // the host parameter's identifier
    juce::String uri;    // what JUCE's wrapper calls the parameter in its patch messages
    juce::String symbol; // the port's LV2 symbol
    float minimum = 0.0f, maximum = 1.0f;

    // Between the parameter's value and the port's, never snapped to a step.
    float toPort(float normalised) const
    {
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            return ranged->getNormalisableRange().convertFrom0to1(normalised);
        return normalised;
    }
    // A finite port value, limited to the port's range first.
    float fromPort(float v) const
    {
        v = std::clamp(v, minimum, maximum);
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            return ranged->getNormalisableRange().convertTo0to1(v);
        return v;
    }
    float defaultValue() const { return toPort(parameter->getDefaultValue()); }
    float currentValue() const { return toPort(parameter->getValue()); }
};

// A lower-case LV2 symbol from an identifier: letters, digits and "_".
juce::String symbolFor(const juce::String& id, std::set<juce::String>& taken)
{
    juce::String symbol;
    for (const juce::juce_wchar c : id)
    {
        if (c < 128 && juce::CharacterFunctions::isLetterOrDigit(c))
            symbol += juce::String::charToString(juce::CharacterFunctions::toLowerCase(c));
        else if (!symbol.endsWithChar('_'))
            symbol += "_";
    }
    symbol = symbol.trimCharactersAtEnd("_");
    if (symbol.isEmpty() || juce::CharacterFunctions::isDigit(symbol[0]))
        symbol = "p_" + symbol;
    const juce::String base = symbol;
    for (int n = 2; taken.count(symbol) != 0; ++n)
        symbol = base + "_" + juce::String(n);
    taken.insert(symbol);
    return symbol;
}

std::vector<ParameterPort> parameterPortsOf(juce::AudioProcessor& processor)
{
    std::set<juce::String> taken{"latency", "freeWheeling", "enabled"};
    for (int i = 0; i < 64; ++i)
        taken.insert({"audio_in_" + juce::String(i + 1), "audio_out_" + juce::String(i + 1)});
    std::vector<ParameterPort> ports;
    const juce::LegacyAudioParametersWrapper parameters(processor, false);
    for (juce::AudioProcessorParameter* parameter : parameters)
    {
        ParameterPort port;
        port.parameter = parameter;
        port.id = juce::LegacyAudioParameter::getParamID(parameter, false);
        // The same name JUCE's wrapper gives the parameter.
        port.uri = juce::String(JucePlugin_LV2URI) + ":" +
                   juce::lv2_shared::sanitiseStringAsTtlName(juce::URL::addEscapeChars(port.id, true));
        port.symbol = symbolFor(port.id, taken);
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
        {
            port.minimum = ranged->getNormalisableRange().start;
            port.maximum = ranged->getNormalisableRange().end;
        }
        ports.push_back(port);
    }
    return ports;
}

// Where each port sits, for the host and for JUCE's wrapper. The host's
// ports: audio inputs, audio outputs, one control port per parameter, then
// latency, free-wheeling and enabled. JUCE's: the same audio ports, then its
// atom input (left unconnected) and output, latency, free-wheeling and
// enabled.
struct PortLayout
{
    int inputs = 0, outputs = 0, parameters = 0;

    int audio() const { return inputs + outputs; }
    int latency() const { return audio() + parameters; }
    int freeWheeling() const { return latency() + 1; }
    int enabled() const { return latency() + 2; }
    int juceAtomOutput() const { return audio() + 1; }
    int juceLatency() const { return audio() + 2; }
    int juceFreeWheeling() const { return audio() + 3; }
    int juceEnabled() const { return audio() + 4; }
};

//==============================================================================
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

//==============================================================================
class ControlPortPlugin
{
public:
    static ControlPortPlugin* create(double rate, const char* bundle, const LV2_Feature* const* hostFeatures)
    {
        std::unique_ptr<ControlPortPlugin> self(new ControlPortPlugin());
        return self->start(rate, bundle, hostFeatures) ? self.release() : nullptr;
    }

    ~ControlPortPlugin()
    {
        if (juceHandle != nullptr)
            juce->cleanup(juceHandle);
    }

    // Any index, any pointer: a port the host does not have is ignored.
    void connect(uint32_t port, void* data)
    {
        if (port < static_cast<uint32_t>(layout.audio()))
        {
            audioPorts[port] = static_cast<float*>(data);
            connectAudio(port, 0);
        }
        else if (port < static_cast<uint32_t>(layout.latency()))
            controlPorts[port - static_cast<uint32_t>(layout.audio())] = static_cast<const float*>(data);
        else if (port == static_cast<uint32_t>(layout.latency()))
            juce->connect_port(juceHandle, static_cast<uint32_t>(layout.juceLatency()), data);
        else if (port == static_cast<uint32_t>(layout.freeWheeling()))
            juce->connect_port(juceHandle, static_cast<uint32_t>(layout.juceFreeWheeling()), data);
        else if (port == static_cast<uint32_t>(layout.enabled()))
            juce->connect_port(juceHandle, static_cast<uint32_t>(layout.juceEnabled()), data);
    }

    void activate()
    {
        if (juce->activate != nullptr)
            juce->activate(juceHandle);
    }

    void deactivate()
    {
        if (juce->deactivate != nullptr)
            juce->deactivate(juceHandle);
    }

    void run(uint32_t samples)
    {
        // In pieces no longer than JUCE's wrapper was prepared for; the
        // control ports' changes go with the first.
        uint32_t done = 0;
        do
        {
            const uint32_t piece = std::min(samples - done, maxBlockLength);
            if (done > 0)
                for (uint32_t p = 0; p < audioPorts.size(); ++p)
                    connectAudio(p, done);
            takeHostChanges(done == 0);
            auto* out = reinterpret_cast<LV2_Atom_Sequence*>(atomOutput.data());
            out->atom.type = chunkUrid;
            out->atom.size = static_cast<uint32_t>(atomOutput.size() * sizeof(atomOutput[0]) - sizeof(LV2_Atom));
            juce->run(juceHandle, piece);
            readPluginChanges();
            done += piece;
        } while (done < samples);
        if (samples > maxBlockLength)
            for (uint32_t p = 0; p < audioPorts.size(); ++p)
                connectAudio(p, 0);
    }

    const LV2_State_Interface* juceState() const
    {
        return static_cast<const LV2_State_Interface*>(juce->extension_data(LV2_STATE__interface));
    }

    LV2_Handle getJuceHandle() const { return juceHandle; }
    juce::AudioProcessor& getProcessor() const { return *processor; }
    const std::vector<ParameterPort>& getParameterPorts() const { return parameters; }
    const PortLayout& getLayout() const { return layout; }
    PluginSideValue& pluginSide(size_t i) const { return pluginSideValues[i]; }

private:
    ControlPortPlugin() = default;

    bool start(double rate, const char* bundle, const LV2_Feature* const* hostFeatures)
    {
        // The processor derives its filters and buffers from the rate.
        if (!std::isfinite(rate) || rate <= 0.0)
            return false;
        const LV2_URID_Map* hostMap = nullptr;
        const LV2_Options_Option* hostOptions = nullptr;
        for (auto f = hostFeatures; f != nullptr && *f != nullptr; ++f)
        {
            if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
                hostMap = static_cast<const LV2_URID_Map*>((*f)->data);
            else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
                hostOptions = static_cast<const LV2_Options_Option*>((*f)->data);
        }
        map = hostMap != nullptr ? *hostMap : fallbackMap.feature();
        const LV2_URID maxBlockLengthUrid = urid(LV2_BUF_SIZE__maxBlockLength);
        const LV2_URID intUrid = urid(LV2_ATOM__Int);
        const LV2_URID longUrid = urid(LV2_ATOM__Long);
        chunkUrid = urid(LV2_ATOM__Chunk);

        // The host's options, with a maximum block length that JUCE's
        // wrapper can rely on in place of the host's (an integer from 1 to
        // 2^20, else a length of our own: a longer run is split anyway).
        int64_t maxBlock = 0;
        for (auto o = hostOptions; o != nullptr && o->key != 0; ++o)
        {
            if (o->key != maxBlockLengthUrid)
                options.push_back(*o);
            else if (o->value != nullptr && o->type == intUrid && o->size == sizeof(int32_t))
                maxBlock = *static_cast<const int32_t*>(o->value);
            else if (o->value != nullptr && o->type == longUrid && o->size == sizeof(int64_t))
                maxBlock = *static_cast<const int64_t*>(o->value);
        }
        maxBlockLength =
            static_cast<uint32_t>(maxBlock > 0 && maxBlock <= (1 << 20) ? maxBlock : fallbackMaxBlockLength);
        maxBlockLengthOption = static_cast<int32_t>(maxBlockLength);
        options.push_back(
            {LV2_OPTIONS_INSTANCE, 0, maxBlockLengthUrid, sizeof(int32_t), intUrid, &maxBlockLengthOption});
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

        mapFeature = {LV2_URID__map, &map};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        std::vector<const LV2_Feature*> features{&mapFeature, &optionsFeature, &boundedFeature};
        for (auto f = hostFeatures; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp((*f)->URI, LV2_URID__map) != 0 && std::strcmp((*f)->URI, LV2_OPTIONS__options) != 0 &&
                std::strcmp((*f)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
                features.push_back(*f);
        features.push_back(nullptr);

        juce = quarnet_juce_lv2_descriptor(0);
        processorMadeOnThisThread = nullptr;
        juceHandle = juce->instantiate(juce, rate, bundle, features.data());
        processor = processorMadeOnThisThread;
        processorMadeOnThisThread = nullptr;
        if (juceHandle == nullptr || processor == nullptr)
            return false;

        parameters = parameterPortsOf(*processor);
        layout = {processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels(),
                  static_cast<int>(parameters.size())};
        audioPorts.assign(static_cast<size_t>(layout.audio()), nullptr);
        silence.assign(maxBlockLength, 0.0f);
        for (uint32_t p = 0; p < audioPorts.size(); ++p)
            connectAudio(p, 0);
        controlPorts.assign(parameters.size(), nullptr);
        pluginSideValues.reset(new PluginSideValue[parameters.size()]);
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            // A port the host leaves at its default changes nothing: the
            // processor keeps the program it started with.
            lastPortValues.push_back(parameters[i].defaultValue());
            parameterUrids.emplace_back(urid(parameters[i].uri.toRawUTF8()), i);
        }
        std::sort(parameterUrids.begin(), parameterUrids.end());

        setByHost.assign(parameters.size(), 0);
        patchSet = std::make_unique<juce::lv2_shared::PatchSetHelper>(map, JucePlugin_LV2URI);

        // JUCE's atom input stays unconnected (nothing comes that way); its
        // output gets room for a message per parameter, as JUCE sizes it.
        const size_t bytes = parameters.size() * 72 + 8192;
        atomOutput.assign(bytes / sizeof(atomOutput[0]), 0);
        juce->connect_port(juceHandle, static_cast<uint32_t>(layout.juceAtomOutput()), atomOutput.data());
        return true;
    }

    LV2_URID urid(const char* uri) { return map.map(map.handle, uri); }

    // JUCE's wrapper reads every input it has: one the host has not
    // connected (or has disconnected) reads silence. An output it skips.
    void connectAudio(uint32_t port, uint32_t offset)
    {
        float* const data = audioPorts[port];
        const bool input = port < static_cast<uint32_t>(layout.inputs);
        juce->connect_port(juceHandle, port, data != nullptr ? data + offset : (input ? silence.data() : nullptr));
    }

    // The host's changes of control ports, to the parameters.
    void takeHostChanges(bool takePorts)
    {
        std::fill(setByHost.begin(), setByHost.end(), 0);
        for (size_t i = 0; takePorts && i < controlPorts.size(); ++i)
        {
            if (controlPorts[i] == nullptr)
                continue;
            const float v = *controlPorts[i];
            if (bitsOf(v) == bitsOf(lastPortValues[i]))
                continue;
            lastPortValues[i] = v;
            if (!std::isfinite(v) || pluginSideValues[i].takeEcho(v))
                continue;
            // A change by the host outdates the values the UI sent it.
            pluginSideValues[i].forgetEchoes();
            const float normalised = parameters[i].fromPort(v);
            if (normalised != parameters[i].parameter->getValue())
            {
                parameters[i].parameter->setValueNotifyingHost(normalised);
                setByHost[i] = 1;
            }
        }
    }

    // What the processor changed itself in this run, for the UI to pass on.
    void readPluginChanges()
    {
        const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(atomOutput.data());
        struct Callback
        {
            ControlPortPlugin& self;
            void setParameter(LV2_URID property, float) const noexcept
            {
                const auto found = std::lower_bound(self.parameterUrids.begin(), self.parameterUrids.end(),
                                                    std::make_pair(property, size_t{0}));
                // JUCE's report of a change the host made is no news; the
                // value reported is snapped to the step: the parameter's own
                // is sent on.
                if (found != self.parameterUrids.end() && found->first == property && !self.setByHost[found->second])
                    self.pluginSideValues[found->second].publish(self.parameters[found->second].currentValue());
            }
            void gesture(LV2_URID, bool) const noexcept {}
        };
        for (const LV2_Atom_Event* event : juce::lv2_shared::SequenceIterator{juce::lv2_shared::SequenceWithSize{out}})
            patchSet->processPatchSet(event, Callback{*this});
    }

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

//==============================================================================
// JUCE's X11 UI (the processor's editor), passing on to the host what the
// processor changed itself.
class ControlPortUI : private juce::AudioProcessorListener
{
public:
    static ControlPortUI* create(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                                 LV2UI_Controller controller, LV2UI_Widget* widget,
                                 const LV2_Feature* const* hostFeatures)
    {
        ControlPortPlugin* plugin = nullptr;
        const LV2UI_Touch* touch = nullptr;
        std::vector<LV2_Feature> features;
        for (auto f = hostFeatures; f != nullptr && *f != nullptr; ++f)
        {
            features.push_back(**f);
            if (std::strcmp((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0)
                plugin = static_cast<ControlPortPlugin*>((*f)->data);
            else if (std::strcmp((*f)->URI, LV2_UI__touch) == 0)
                touch = static_cast<const LV2UI_Touch*>((*f)->data);
        }
        if (plugin == nullptr)
            return nullptr;
        // JUCE's UI reaches JUCE's plug-in instance.
        std::vector<const LV2_Feature*> featuresForJuce;
        for (LV2_Feature& f : features)
        {
            if (std::strcmp(f.URI, LV2_INSTANCE_ACCESS_URI) == 0)
                f.data = plugin->getJuceHandle();
            featuresForJuce.push_back(&f);
        }
        featuresForJuce.push_back(nullptr);
        const LV2UI_Descriptor* juceUi = quarnet_juce_lv2ui_descriptor(0);
        LV2UI_Handle juceHandle =
            juceUi->instantiate(juceUi, pluginUri, bundlePath, write, controller, widget, featuresForJuce.data());
        if (juceHandle == nullptr)
            return nullptr;
        return new ControlPortUI(*plugin, juceUi, juceHandle, write, controller, touch);
    }

    ~ControlPortUI() override
    {
        plugin.getProcessor().removeListener(this);
        juceUi->cleanup(juceHandle);
    }

    // The host tells the UI its ports' values.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const int p = static_cast<int>(port) - plugin.getLayout().audio();
        if (format == 0 && size == sizeof(float) && p >= 0 && p < plugin.getLayout().parameters)
            hostValues[static_cast<size_t>(p)] = *static_cast<const float*>(buffer);
    }

    int idle()
    {
        const int closed = juceIdle != nullptr ? juceIdle->idle(juceHandle) : 0;
        sendPluginChanges();
        return closed;
    }

    LV2UI_Handle getJuceHandle() const { return juceHandle; }
    const LV2UI_Descriptor& getJuceUi() const { return *juceUi; }

private:
    ControlPortUI(ControlPortPlugin& p, const LV2UI_Descriptor* ui, LV2UI_Handle handle, LV2UI_Write_Function w,
                  LV2UI_Controller c, const LV2UI_Touch* t)
        : plugin(p),
          juceUi(ui),
          juceHandle(handle),
          write(w),
          controller(c),
          touch(t),
          juceIdle(static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface))),
          hostValues(p.getParameterPorts().size(), std::numeric_limits<float>::quiet_NaN()),
          seenVersions(p.getParameterPorts().size(), 0)
    {
        for (size_t i = 0; i < seenVersions.size(); ++i)
            seenVersions[i] = plugin.pluginSide(i).version.load(std::memory_order_acquire);
        plugin.getProcessor().addListener(this);
    }

    // Once the host has told its values: every value where the processor's
    // differs (it may have started on a program of its own); then what the
    // processor reported since.
    void sendPluginChanges()
    {
        const auto& ports = plugin.getParameterPorts();
        for (size_t i = 0; i < ports.size(); ++i)
        {
            const std::uint32_t version = plugin.pluginSide(i).version.load(std::memory_order_acquire);
            if (!synced)
                sendToHost(i, ports[i].currentValue());
            else if (version != seenVersions[i])
                sendToHost(i, plugin.pluginSide(i).value.load(std::memory_order_relaxed));
            seenVersions[i] = version;
        }
        synced = true;
    }

    void sendToHost(size_t i, float v)
    {
        if (bitsOf(v) == bitsOf(hostValues[i]))
            return;
        plugin.pluginSide(i).expectEcho(v);
        hostValues[i] = v;
        write(controller, static_cast<uint32_t>(plugin.getLayout().audio()) + static_cast<uint32_t>(i), sizeof(float),
              0, &v);
    }

    // The editor's gestures, on the UI's thread: the host's touch brackets
    // the values sent.
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        if (touch == nullptr || index < 0 || index >= plugin.getLayout().parameters)
            return;
        sendPluginChanges();
        touch->touch(touch->handle, static_cast<uint32_t>(plugin.getLayout().audio() + index), true);
    }

    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        if (index < 0 || index >= plugin.getLayout().parameters)
            return;
        sendToHost(static_cast<size_t>(index), plugin.getParameterPorts()[static_cast<size_t>(index)].currentValue());
        if (touch != nullptr)
            touch->touch(touch->handle, static_cast<uint32_t>(plugin.getLayout().audio() + index), false);
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    ControlPortPlugin& plugin;
    const LV2UI_Descriptor* juceUi;
    LV2UI_Handle juceHandle;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    const LV2UI_Idle_Interface* juceIdle;
    std::vector<float> hostValues;
    std::vector<std::uint32_t> seenVersions;
    bool synced = false;
};

//==============================================================================
// dsp.ttl: the plug-in, its ports and their groups.
juce::String turtleNumber(float v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    std::string s(text, end);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return juce::String(s);
}

juce::String turtleText(const juce::String& s)
{
    return "\"" + s.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n") + "\"";
}

juce::String dspTurtle(juce::AudioProcessor& processor)
{
    const juce::String plugin = "<" JucePlugin_LV2URI ">";
    const auto group = [](bool input)
    { return juce::String("<" JucePlugin_LV2URI ":") + (input ? "input" : "output") + "_group_1>"; };
    juce::String ttl;
    ttl << "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n";

    for (const bool input : {true, false})
        if (const auto* bus = processor.getBus(input, 0))
            ttl << group(input) << "\n"
                << "\ta pg:" << (input ? "InputGroup" : "OutputGroup") << " ;\n"
                << "\tlv2:name " << turtleText(bus->getName()) << " ;\n"
                << "\tlv2:symbol \"" << (input ? "input" : "output") << "_group_1\" .\n\n";

    const auto version = juce::StringArray::fromTokens(JucePlugin_VersionString, ".", "");
    ttl << plugin << "\n"
        << "\ta lv2:Plugin , doap:Project"
#ifdef QUARNET_LV2_CLASS
        << " , lv2:" QUARNET_LV2_CLASS
#endif
        << " ;\n"
        << "\tdoap:name " << turtleText(JucePlugin_Name) << " ;\n"
        << "\tdoap:description " << turtleText(JucePlugin_Desc) << " ;\n"
        << "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name " << turtleText(JucePlugin_Manufacturer)
        << " ;\n\t] ;\n"
        // The version as JUCE's wrapper writes it, so that hosts compare
        // versions alike.
        << "\tlv2:minorVersion " << version[version.size() - 2].getIntValue() << " ;\n"
        << "\tlv2:microVersion " << version[version.size() - 1].getIntValue() << " ;\n"
        << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << turtleText(JucePlugin_VersionString)
        << " ;\n\t] ;\n";
    if (processor.hasEditor())
        ttl << "\tui:ui <" JucePlugin_LV2URI ":UI> ;\n";
    ttl << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
           "\tlv2:extensionData state:interface ;\n"
           "\topts:supportedOption bufs:maxBlockLength ;\n";
    for (const bool input : {true, false})
        if (processor.getBus(input, 0) != nullptr)
            ttl << "\tpg:" << (input ? "mainInput " : "mainOutput ") << group(input) << " ;\n";

    juce::StringArray ports;
    const auto designations = []
    {
        std::map<juce::AudioChannelSet::ChannelType, juce::String> result;
        for (const auto& pair : juce::lv2_shared::channelDesignationMap)
            result.emplace(pair.second, pair.first);
        return result;
    }();
    int index = 0;
    for (const bool input : {true, false})
    {
        int channel = 0;
        for (int b = 0; b < processor.getBusCount(input); ++b)
        {
            const auto* bus = processor.getBus(input, b);
            for (int c = 0; c < bus->getNumberOfChannels(); ++c, ++channel)
            {
                juce::String port;
                port << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
                     << "\t\tlv2:index " << index++ << " ;\n"
                     << "\t\tlv2:symbol \"audio_" << (input ? "in_" : "out_") << (channel + 1) << "\" ;\n"
                     << "\t\tlv2:name \"Audio " << (input ? "In " : "Out ") << (channel + 1) << "\" ;\n";
                if (b == 0)
                    port << "\t\tpg:group " << group(input) << " ;\n";
                const auto designation = designations.find(bus->getCurrentLayout().getTypeOfChannel(c));
                if (designation != designations.end())
                    port << "\t\tlv2:designation <" << designation->second << "> ;\n";
                ports.add(port);
            }
        }
    }
    // A control port: its direction, symbol and name, then what else it says.
    const auto controlPort =
        [&index](bool input, const juce::String& symbol, const juce::String& name, const juce::String& rest)
    {
        return juce::String("\t\ta lv2:") + (input ? "InputPort" : "OutputPort") + " , lv2:ControlPort ;\n" +
               "\t\tlv2:index " + juce::String(index++) + " ;\n" + "\t\tlv2:symbol \"" + symbol + "\" ;\n" +
               "\t\tlv2:name " + turtleText(name) + " ;\n" + rest;
    };
    for (const ParameterPort& p : parameterPortsOf(processor))
        ports.add(controlPort(true, p.symbol, p.parameter->getName(1024),
                              "\t\tlv2:default " + turtleNumber(p.defaultValue()) + " ;\n\t\tlv2:minimum " +
                                  turtleNumber(p.minimum) + " ;\n\t\tlv2:maximum " + turtleNumber(p.maximum) + " ;\n"));
    ports.add(controlPort(false, "latency", "Latency",
                          "\t\tlv2:designation lv2:latency ;\n"
                          "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , "
                          "pprop:notOnGUI ;\n"
                          "\t\tunits:unit units:frame ;\n"));
    const juce::String toggle = "\t\tlv2:minimum 0.0 ;\n"
                                "\t\tlv2:maximum 1.0 ;\n"
                                "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";
    ports.add(controlPort(true, "freeWheeling", "Free Wheeling",
                          "\t\tlv2:designation lv2:freeWheeling ;\n\t\tlv2:default 0.0 ;\n" + toggle));
    ports.add(
        controlPort(true, "enabled", "Enabled", "\t\tlv2:designation lv2:enabled ;\n\t\tlv2:default 1.0 ;\n" + toggle));
    ttl << "\tlv2:port [\n" << ports.joinIntoString("\t] , [\n") << "\t] .\n";
    return ttl;
}

// manifest.ttl: the plug-in and its UI in the library.
juce::String manifestTurtle(juce::AudioProcessor& processor, const juce::File& library)
{
    const juce::String binary = "<" + juce::URL::addEscapeChars(library.getFileName(), false) + ">";
    juce::String ttl;
    ttl << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
           "\n"
           "<" JucePlugin_LV2URI ">\n"
           "\ta lv2:Plugin ;\n"
           "\tlv2:binary "
        << binary
        << " ;\n"
           "\trdfs:seeAlso <dsp.ttl> .\n";
    if (processor.hasEditor())
        ttl << "\n"
               "<" JucePlugin_LV2URI ":UI>\n"
               "\ta ui:X11UI ;\n"
               "\tlv2:binary "
            << binary
            << " ;\n"
               "\trdfs:seeAlso <ui.ttl> .\n";
    return ttl;
}

// ui.ttl: what JUCE's UI needs and offers. The editor sizes itself (its
// own corner and size steps) and asks the host to follow; the host offers no
// resizing of its own. (No editor is made here: that needs a display.)
juce::String uiTurtle()
{
    return "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n"
           "<" JucePlugin_LV2URI ":UI>\n"
           "\tlv2:extensionData ui:idleInterface , opts:interface , ui:resize ;\n"
           "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , "
           "<http://lv2plug.in/ns/ext/instance-access> ;\n"
           "\tlv2:optionalFeature ui:noUserResize , ui:resize , ui:touch , opts:options ;\n"
           "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
}

// The bundle's Turtle files, written beside the library (JUCE's
// juce_lv2_helper calls this through the feature JUCE's wrapper answers to).
// JUCE's own writer is not used: its files declare the parameters as patch
// parameters, and lv2_validate finds faults in its ui.ttl and its preset of
// the one program, which sets nothing.
int writeTurtle(const char* libraryPath)
{
    const juce::ScopedJuceInitialiser_GUI juceStarted;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    const std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor->enableAllBuses();
    const juce::String path = juce::CharPointer_UTF8(libraryPath);
    const juce::File library = juce::File::isAbsolutePath(path)
                                   ? juce::File(path)
                                   : juce::File::getCurrentWorkingDirectory().getChildFile(path);
    const auto write = [&](const char* name, const juce::String& text)
    { return library.getSiblingFile(name).replaceWithText(text, false, false, "\n"); };
    const bool written = write("manifest.ttl", manifestTurtle(*processor, library)) &&
                         write("dsp.ttl", dspTurtle(*processor)) &&
                         (!processor->hasEditor() || write("ui.ttl", uiTurtle()));
    return written ? 0 : 1;
}

} // namespace

// JUCE's LV2 wrapper makes its processor here (the build renames its call of
// createPluginFilter), so that the instance being made learns its processor.
juce::AudioProcessor* JUCE_CALLTYPE quarnet_juce_lv2_createPluginFilter()
{
    juce::AudioProcessor* processor = createPluginFilter();
    processorMadeOnThisThread = processor;
    return processor;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor{
        quarnet_juce_lv2_descriptor(0)->URI,
        [](const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features) -> LV2_Handle
        { return ControlPortPlugin::create(rate, bundle, features); },
        [](LV2_Handle instance, uint32_t port, void* data)
        { static_cast<ControlPortPlugin*>(instance)->connect(port, data); },
        [](LV2_Handle instance) { static_cast<ControlPortPlugin*>(instance)->activate(); },
        [](LV2_Handle instance, uint32_t samples) { static_cast<ControlPortPlugin*>(instance)->run(samples); },
        [](LV2_Handle instance) { static_cast<ControlPortPlugin*>(instance)->deactivate(); },
        [](LV2_Handle instance) { delete static_cast<ControlPortPlugin*>(instance); },
        [](const char* uri) -> const void*
        {
            static const RecallFeature recall{writeTurtle};
            static const LV2_State_Interface state{
                [](LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                   const LV2_Feature* const* features)
                {
                    auto* self = static_cast<ControlPortPlugin*>(instance);
                    return self->juceState()->save(self->getJuceHandle(), store, handle, flags, features);
                },
                [](LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags,
                   const LV2_Feature* const* features)
                {
                    auto* self = static_cast<ControlPortPlugin*>(instance);
                    return self->juceState()->restore(self->getJuceHandle(), retrieve, handle, flags, features);
                }};
            if (std::strcmp(uri, turtleRecallUri) == 0)
                return &recall;
            if (std::strcmp(uri, LV2_STATE__interface) == 0)
                return &state;
            return nullptr;
        }};
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2UI_Descriptor descriptor{
        quarnet_juce_lv2ui_descriptor(0)->URI,
        [](const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        { return ControlPortUI::create(pluginUri, bundlePath, write, controller, widget, features); },
        [](LV2UI_Handle ui) { delete static_cast<ControlPortUI*>(ui); },
        [](LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        { static_cast<ControlPortUI*>(ui)->portEvent(port, size, format, buffer); },
        [](const char* uri) -> const void*
        {
            // JUCE's UI interfaces, called with JUCE's UI.
            static const LV2UI_Idle_Interface idle{[](LV2UI_Handle ui)
                                                   { return static_cast<ControlPortUI*>(ui)->idle(); }};
            static const LV2UI_Resize resize{nullptr, [](LV2UI_Feature_Handle ui, int width, int height)
                                             {
                                                 auto* self = static_cast<ControlPortUI*>(ui);
                                                 const auto* juceResize = static_cast<const LV2UI_Resize*>(
                                                     self->getJuceUi().extension_data(LV2_UI__resize));
                                                 return juceResize->ui_resize(self->getJuceHandle(), width, height);
                                             }};
            static const LV2_Options_Interface options{
                [](LV2_Handle ui, LV2_Options_Option* o)
                {
                    auto* self = static_cast<ControlPortUI*>(ui);
                    const auto* juceOptions = static_cast<const LV2_Options_Interface*>(
                        self->getJuceUi().extension_data(LV2_OPTIONS__interface));
                    return juceOptions->get(self->getJuceHandle(), o);
                },
                [](LV2_Handle ui, const LV2_Options_Option* o)
                {
                    auto* self = static_cast<ControlPortUI*>(ui);
                    const auto* juceOptions = static_cast<const LV2_Options_Interface*>(
                        self->getJuceUi().extension_data(LV2_OPTIONS__interface));
                    return juceOptions->set(self->getJuceHandle(), o);
                }};
            const void* juceData = quarnet_juce_lv2ui_descriptor(0)->extension_data(uri);
            if (juceData == nullptr)
                return nullptr;
            if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
                return &idle;
            if (std::strcmp(uri, LV2_UI__resize) == 0)
                return &resize;
            if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
                return &options;
            return juceData;
        }};
    return &descriptor;
}
