#include "LV2PluginPorts.h"

#include "LV2BundleWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnet_lv2
{
namespace
{

// The defaults the parameter ports declared before the state carried a
// version (each parameter's own default, as a build without banks has it).
// Those versions applied no port the host left there, so a session they
// saved may hold these values where the state played others.
struct EarlierDefault
{
    const char* symbol;
    float value;
};
const EarlierDefault earlierDefaultsTable[] = {
    {"input_level", 0.5f},
    {"noise_gate_threshold", 0.0f},
    {"overdrive_status", 0.0f},
    {"overdrive_boost", 0.0f},
    {"overdrive_low", 0.0f},
    {"preamp_status", 1.0f},
    {"preamp_mode", 0.0f},
    {"preamp_gain", 0.5f},
    {"preamp_bass", 0.5f},
    {"preamp_mids", 0.5f},
    {"preamp_treble", 0.5f},
    {"preamp_volume", 0.5f},
    {"poweramp_status", 1.0f},
    {"poweramp_input_gain", 0.833f},
    {"poweramp_volume", 0.5f},
    {"poweramp_depth", 0.5f},
    {"poweramp_presence", 0.5f},
    {"poweramp_feedback", 1.0f},
    {"poweramp_sag", 0.0f},
    {"poweramp_resonance", 0.0f},
    {"poweramp_bias", 0.5f},
    {"poweramp_tubes_type", 0.0f},
    {"poweramp_output_level", 0.5f},
    {"parameter_23", 0.5f},
    {"eq_status", 0.0f},
    {"impedance_curve_status", 1.0f},
    {"impedance_curve_model", 0.0f},
    {"eq_curve_status", 1.0f},
    {"eq_curve_model", 0.0f},
    {"cabinet_status", 1.0f},
    {"cabinet_model", 0.0f},
    {"cab_l_hpf", 0.0f},
    {"cab_l_lpf", 1.0f},
    {"cab_l_resonance", 0.0f},
    {"cab_r_hpf", 0.0f},
    {"cab_r_lpf", 1.0f},
    {"cab_r_resonance", 0.0f},
    {"output_level", 0.5f},
};

// The host's value reads back from its session in its own precision.
bool sitsAt(float portValue, float earlierDefault)
{
    return std::abs(portValue - earlierDefault) <= 1.0e-6f;
}

} // namespace

LV2PluginPorts::~LV2PluginPorts()
{
    if (juceHandle != nullptr)
        juce->cleanup(juceHandle);
}

LV2PluginPorts* LV2PluginPorts::create(double rate, const char* bundle, const LV2_Feature* const* hostFeatures)
{
    std::unique_ptr<LV2PluginPorts> self(new LV2PluginPorts());
    return self->start(rate, bundle, hostFeatures) ? self.release() : nullptr;
}

void LV2PluginPorts::connect(uint32_t port, void* data)
{
    if (port < static_cast<uint32_t>(layout.audio()))
    {
        audioPorts[port] = static_cast<float*>(data);
        connectAudio(port, 0);
    }
    else if (port >= static_cast<uint32_t>(layout.firstParameter()) && port < static_cast<uint32_t>(layout.end()))
        controlPorts[port - static_cast<uint32_t>(layout.firstParameter())] = static_cast<const float*>(data);
    else if (port == static_cast<uint32_t>(layout.latency()))
        juce->connect_port(juceHandle, static_cast<uint32_t>(layout.juceLatency()), data);
    else if (port == static_cast<uint32_t>(layout.freeWheeling()))
        juce->connect_port(juceHandle, static_cast<uint32_t>(layout.juceFreeWheeling()), data);
    else if (port == static_cast<uint32_t>(layout.enabled()))
        juce->connect_port(juceHandle, static_cast<uint32_t>(layout.juceEnabled()), data);
}

void LV2PluginPorts::activate()
{
    if (juce->activate != nullptr)
        juce->activate(juceHandle);
    // JUCE's wrapper prepares the processor only when it is made. It is
    // prepared again here, off the audio thread, as JUCE's VST3 wrapper does
    // at setActive(true): the chains settle at the processor's settings and
    // the first run takes the ports, as the VST3 takes a change at its first
    // block, so the two formats play the same samples.
    processor->prepareToPlay(processor->getSampleRate(), processor->getBlockSize());
}

void LV2PluginPorts::deactivate()
{
    // JUCE's wrapper keeps the processor as it was; it is told as JUCE's
    // VST3 wrapper tells it at setActive(false).
    if (juce->deactivate != nullptr)
        juce->deactivate(juceHandle);
    processor->releaseResources();
}

LV2_State_Status LV2PluginPorts::save(LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                                      const LV2_Feature* const* features)
{
    const LV2_State_Status status = juceState()->save(juceHandle, store, handle, flags, features);
    if (status != LV2_STATE_SUCCESS)
        return status;
    // A host port still behind an earlier version's state: saved as that
    // version's, the state wins there again when the session is reopened.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (sharedParameters[i].portBehindState.load(std::memory_order_relaxed))
            return status;
    const int32_t version = stateVersion;
    return store(handle, urid(stateVersionUri), &version, sizeof version, urid(LV2_ATOM__Int),
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status LV2PluginPorts::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags,
                                         const LV2_Feature* const* features)
{
    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const bool versioned = retrieve(handle, urid(stateVersionUri), &size, &type, &valueFlags) != nullptr;
    const bool block = retrieve(handle, urid(stateStringUri), &size, &type, &valueFlags) != nullptr;
    // What the processor's listeners hear of the restore on this thread
    // (the UI's among them) is no gesture of the editor's.
    restoringThread.store(std::this_thread::get_id(), std::memory_order_release);
    const LV2_State_Status status = juceState()->restore(juceHandle, retrieve, handle, flags, features);
    restoringThread.store(std::thread::id(), std::memory_order_release);
    // The host sets the ports after the state (lilv does): they decide,
    // but where an earlier version's state leaves them at its defaults.
    earlierStateRestored.store(block && !versioned, std::memory_order_relaxed);
    applyEveryPort.store(true, std::memory_order_release);
    return status;
}

int LV2PluginPorts::portOfParameter(int index) const
{
    const auto& all = processor->getParameters();
    if (index < 0 || index >= all.size())
        return -1;
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].parameter == all[index])
            return layout.firstParameter() + static_cast<int>(i);
    return -1;
}

void LV2PluginPorts::run(uint32_t samples)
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

const LV2_State_Interface* LV2PluginPorts::juceState() const
{
    return static_cast<const LV2_State_Interface*>(juce->extension_data(LV2_STATE__interface));
}

bool LV2PluginPorts::start(double rate, const char* bundle, const LV2_Feature* const* hostFeatures)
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
    maxBlockLength = static_cast<uint32_t>(maxBlock > 0 && maxBlock <= (1 << 20) ? maxBlock : fallbackMaxBlockLength);
    maxBlockLengthOption = static_cast<int32_t>(maxBlockLength);
    options.push_back({LV2_OPTIONS_INSTANCE, 0, maxBlockLengthUrid, sizeof(int32_t), intUrid, &maxBlockLengthOption});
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
    takeProcessorMadeOnThisThread();
    juceHandle = juce->instantiate(juce, rate, bundle, features.data());
    processor = takeProcessorMadeOnThisThread();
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
    sharedParameters.reset(new SharedParameter[parameters.size()]);
    lastPortValues.assign(parameters.size(), 0.0f);
    earlierDefaults.assign(parameters.size(), std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 0; i < parameters.size(); ++i)
        for (const EarlierDefault& earlier : earlierDefaultsTable)
            if (parameters[i].symbol == earlier.symbol)
                earlierDefaults[i] = earlier.value;
    for (const ParameterPort& port : parameters)
        agreedValues.push_back(port.parameter->getValue());

    // JUCE's atom input stays unconnected (nothing comes that way); its
    // output gets room for a message per parameter, as JUCE sizes it.
    const size_t bytes = parameters.size() * 72 + 8192;
    atomOutput.assign(bytes / sizeof(atomOutput[0]), 0);
    juce->connect_port(juceHandle, static_cast<uint32_t>(layout.juceAtomOutput()), atomOutput.data());
    return true;
}

void LV2PluginPorts::connectAudio(uint32_t port, uint32_t offset)
{
    float* const data = audioPorts[port];
    const bool input = port < static_cast<uint32_t>(layout.inputs);
    juce->connect_port(juceHandle, port, data != nullptr ? data + offset : (input ? silence.data() : nullptr));
}

void LV2PluginPorts::takeHostChanges(bool takePorts)
{
    if (!takePorts)
        return;
    // A restore on another thread sets the flag again after its state is in.
    const bool every = applyEveryPort.exchange(false, std::memory_order_acq_rel);
    const bool earlierState = every && earlierStateRestored.load(std::memory_order_relaxed);
    for (size_t i = 0; i < controlPorts.size(); ++i)
    {
        if (controlPorts[i] == nullptr)
            continue;
        const float v = *controlPorts[i];
        if (!every && bitsOf(v) == bitsOf(lastPortValues[i]))
            continue;
        lastPortValues[i] = v;
        SharedParameter& share = sharedParameters[i];
        share.portBehindState.store(false, std::memory_order_relaxed);
        // While the editor's gesture lasts, the port only follows the editor
        // (and lags behind it): the editor's value stands.
        if (!std::isfinite(v) || (!every && share.editorOwns.load(std::memory_order_relaxed)))
            continue;
        // The value the UI sent coming back, or a change of the host's: the
        // parameter follows the port either way (a host may take the UI's
        // value after one of its own), and neither is news for the UI.
        const float normalised = parameters[i].fromPort(v);
        // An earlier version's state with the port at that version's
        // default: the state's value plays, and goes to the host's port.
        if (earlierState && sitsAt(v, earlierDefaults[i]))
        {
            share.portBehindState.store(normalised != parameters[i].parameter->getValue(), std::memory_order_relaxed);
            agreedValues[i] = normalised;
            continue;
        }
        // Quietly: the listeners' calls would lock mutexes on the audio
        // thread; the processor takes the value from the parameter itself,
        // and the editor reads it on its timer.
        if (normalised != parameters[i].parameter->getValue())
            parameters[i].parameter->setValue(normalised);
        agreedValues[i] = parameters[i].parameter->getValue();
    }
}

void LV2PluginPorts::readPluginChanges()
{
    // Programs and restored states set the parameters without telling
    // anyone: each parameter is compared with the value last agreed.
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const float v = parameters[i].parameter->getValue();
        if (bitsOf(v) == bitsOf(agreedValues[i]))
            continue;
        agreedValues[i] = v;
        sharedParameters[i].publish(parameters[i].toPort(v));
    }
}

} // namespace quarnet_lv2

using quarnet_lv2::LV2PluginPorts;
using quarnet_lv2::RecallFeature;
using quarnet_lv2::turtleRecallUri;

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor{
        quarnet_juce_lv2_descriptor(0)->URI,
        [](const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features) -> LV2_Handle
        { return LV2PluginPorts::create(rate, bundle, features); },
        [](LV2_Handle instance, uint32_t port, void* data)
        { static_cast<LV2PluginPorts*>(instance)->connect(port, data); },
        [](LV2_Handle instance) { static_cast<LV2PluginPorts*>(instance)->activate(); },
        [](LV2_Handle instance, uint32_t samples) { static_cast<LV2PluginPorts*>(instance)->run(samples); },
        [](LV2_Handle instance) { static_cast<LV2PluginPorts*>(instance)->deactivate(); },
        [](LV2_Handle instance) { delete static_cast<LV2PluginPorts*>(instance); },
        [](const char* uri) -> const void*
        {
            static const RecallFeature recall{LV2BundleWriter::writeBundle};
            static const LV2_State_Interface state{
                [](LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                   const LV2_Feature* const* features)
                { return static_cast<LV2PluginPorts*>(instance)->save(store, handle, flags, features); },
                [](LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags,
                   const LV2_Feature* const* features)
                { return static_cast<LV2PluginPorts*>(instance)->restore(retrieve, handle, flags, features); }};
            if (std::strcmp(uri, turtleRecallUri) == 0)
                return &recall;
            if (std::strcmp(uri, LV2_STATE__interface) == 0)
                return &state;
            static const quarnet_lv2::ProcessorAccess access{[](LV2_Handle instance)
                                                             {
                                                                 auto* self = static_cast<LV2PluginPorts*>(instance);
                                                                 return &self->getProcessor();
                                                             }};
            if (std::strcmp(uri, quarnet_lv2::processorAccessUri) == 0)
                return &access;
            return nullptr;
        }};
    return &descriptor;
}
