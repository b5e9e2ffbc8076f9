// The audio callback of both built plug-ins calls nothing that can wait or
// allocate: no malloc or free (operator new and delete included), no mutex
// lock, no condition wait, no sleep, no write. Counted as LV2 and VST3
// engineers count it, by an interposer preloaded into this process that sees
// the calls of the thread marked around each run (lilv, for the LV2) or
// process call (the VST3 as JUCE's VST3 hosting loads it), over a table of what a session does
// meanwhile: every port or parameter moving every block, the editor open and
// refreshing, and half way a program change from the host, a state restore,
// the bypass, an oversampling change or a deactivation and activation. The
// host's own work happens on the message thread while the audio thread waits
// between two blocks, as a host does it.

#include "amp/processor/LV2TestHost.h"
#include "amp/processor/ProcessorTestSupport.h"
#include "support/AudioThreadCalls.h"
#include "support/MessageLoopWaiting.h"
#include "support/QuarnetPluginFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <unistd.h>

#include <array>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using quarnet_test::AudioThreadCalls;
using quarnet_test::WaitingCall;

namespace
{

// ---------------------------------------------------------------------------
// The instrument first: it sees each kind of call on a marked thread, and
// nothing of an unmarked one.

struct CallOfAKind
{
    const char* name;
    WaitingCall kind;
    void (*make)();
};

void* volatile sink = nullptr;

const CallOfAKind callsOfEachKind[] = {
    {"malloc", WaitingCall::allocation,
     []
     {
         sink = std::malloc(16);
         std::free(sink);
     }},
    {"free", WaitingCall::release,
     []
     {
         sink = std::malloc(16);
         std::free(sink);
     }},
    {"operator new", WaitingCall::allocation,
     []
     {
         sink = ::operator new(24);
         ::operator delete(sink);
     }},
    {"operator delete", WaitingCall::release,
     []
     {
         sink = ::operator new(24);
         ::operator delete(sink);
     }},
    {"std::mutex::lock", WaitingCall::mutexLock,
     []
     {
         static std::mutex m;
         m.lock();
         m.unlock();
     }},
    {"std::mutex::try_lock", WaitingCall::mutexTryLock,
     []
     {
         static std::mutex m;
         if (m.try_lock())
             m.unlock();
     }},
    {"std::condition_variable::wait_for", WaitingCall::conditionWait,
     []
     {
         static std::mutex m;
         static std::condition_variable c;
         std::unique_lock<std::mutex> lock(m);
         c.wait_for(lock, std::chrono::microseconds(1));
     }},
    {"std::this_thread::sleep_for", WaitingCall::sleep, [] { std::this_thread::sleep_for(std::chrono::microseconds(1)); }},
    {"usleep", WaitingCall::sleep, [] { ::usleep(1); }},
    {"write", WaitingCall::write, [] { (void)!::write(-1, "", 0); }},
};

TEST(AudioThreadCalls, EachKindIsCountedOnAMarkedThreadAndNoneOnAnother)
{
    const AudioThreadCalls calls;
    ASSERT_TRUE(calls.present()) << "the interposer is not preloaded (LD_PRELOAD)";
    for (const CallOfAKind& call : callsOfEachKind)
    {
        SCOPED_TRACE(call.name);
        calls.reset();
        std::thread([&] { call.make(); }).join();
        EXPECT_EQ(calls.counts()[static_cast<size_t>(call.kind)], 0) << "counted on an unmarked thread";
        calls.reset();
        std::thread(
            [&]
            {
                const AudioThreadCalls::Marked marked(calls);
                call.make();
            })
            .join();
        EXPECT_GE(calls.counts()[static_cast<size_t>(call.kind)], 1) << quarnet_test::describe(calls.counts());
    }
}

// A try-lock waits for nothing, and is counted as what it is, not as a lock.
TEST(AudioThreadCalls, ATryLockIsCountedApartFromALock)
{
    const AudioThreadCalls calls;
    ASSERT_TRUE(calls.present()) << "the interposer is not preloaded (LD_PRELOAD)";
    std::mutex m;
    calls.reset();
    std::thread(
        [&]
        {
            const AudioThreadCalls::Marked marked(calls);
            if (m.try_lock())
                m.unlock();
        })
        .join();
    EXPECT_EQ(quarnet_test::describe(calls.counts()), "1 mutex try-locks");
}

// ---------------------------------------------------------------------------
// The plug-ins.

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int blocks = 200;
constexpr int parameters = 38;
constexpr int oversamplingParameter = 23;

enum class HalfWay
{
    nothing,
    programChange, // the host chooses a program (the LV2: a preset of its list)
    stateRestore,  // a state saved at the start
    bypass,        // switched on
    oversampling,  // another factor
    reactivation   // deactivate, then activate
};

struct Scenario
{
    const char* name;
    bool portsMove; // every parameter to a new value before every block
    bool editorOpen;
    HalfWay halfWay;
};

std::ostream& operator<<(std::ostream& os, const Scenario& s)
{
    return os << s.name;
}

const Scenario scenarios[] = {
    {"NothingMoves", false, false, HalfWay::nothing},
    {"EveryParameterMovesEveryBlock", true, false, HalfWay::nothing},
    {"EveryParameterMovesWithTheEditorOpen", true, true, HalfWay::nothing},
    {"ProgramChangeFromTheHost", true, false, HalfWay::programChange},
    {"ProgramChangeWithTheEditorOpen", false, true, HalfWay::programChange},
    {"StateRestore", true, false, HalfWay::stateRestore},
    {"StateRestoreWithTheEditorOpen", false, true, HalfWay::stateRestore},
    {"BypassSwitchedOn", true, false, HalfWay::bypass},
    {"OversamplingChanged", false, false, HalfWay::oversampling},
    {"OversamplingChangedWithTheEditorOpen", false, true, HalfWay::oversampling},
    {"DeactivatedAndActivated", true, false, HalfWay::reactivation},
};

// A parameter's value at a block: every one moves at every block, across
// its whole range.
float valueAt(int parameter, int blockIndex)
{
    return static_cast<float>((parameter + blockIndex) % 5) * 0.25f;
}

// One built plug-in as a host holds it. The audio thread calls move and
// process; the message thread everything else.
class HostedPlugin
{
public:
    virtual ~HostedPlugin() = default;
    virtual bool ready() const = 0;
    virtual void move(int blockIndex) = 0;
    virtual void process(const AudioThreadCalls& calls) = 0;
    virtual void perform(HalfWay what) = 0;
    virtual bool openEditor() = 0;
    virtual void closeEditor() = 0;
    // The message thread's turn between its loop's runs.
    virtual void idle() {}

protected:
    std::vector<float> input = processor_test::noise(block, 7);
};

class LV2Plugin final : public HostedPlugin
{
public:
    LV2Plugin() : instance(block, block)
    {
        if (instance)
            saved = lv2_test::saveState(instance);
    }
    ~LV2Plugin() override
    {
        closeEditor();
        if (saved != nullptr)
            lilv_state_free(saved);
    }

    bool ready() const override { return static_cast<bool>(instance) && saved != nullptr; }

    void move(int blockIndex) override
    {
        for (int i = 0; i < parameters; ++i)
            instance.parameterPort(i) = valueAt(i, blockIndex);
    }

    void process(const AudioThreadCalls& calls) override
    {
        instance.setInputs(input.data(), input.data(), block);
        const AudioThreadCalls::Marked marked(calls);
        lilv_instance_run(instance.get(), block);
    }

    void perform(HalfWay what) override
    {
        switch (what)
        {
            case HalfWay::programChange:
                lv2_test::loadPreset("High Gain Lead", instance);
                break;
            case HalfWay::stateRestore:
                lv2_test::restoreState(saved, instance);
                break;
            case HalfWay::bypass:
                instance.control("enabled") = 0.0f;
                break;
            case HalfWay::oversampling:
                instance.parameterPort(oversamplingParameter) =
                    instance.parameterPort(oversamplingParameter) < 0.5f ? 1.0f : 0.0f;
                break;
            case HalfWay::reactivation:
                lilv_instance_deactivate(instance.get());
                lilv_instance_activate(instance.get());
                break;
            case HalfWay::nothing:
                break;
        }
    }

    bool openEditor() override
    {
        ui = std::make_unique<lv2_test::EditorUi>(instance);
        if (!*ui)
            return false;
        ui->tellPorts();
        return true;
    }

    void closeEditor() override { ui.reset(); }

    void idle() override
    {
        if (ui != nullptr)
            ui->idle();
    }

private:
    lv2_test::Instance instance;
    LilvState* saved = nullptr;
    std::unique_ptr<lv2_test::EditorUi> ui;
};

// Parameter changes as a host hands them to process(): a point per
// parameter at the block's start. Nothing comes back from the plug-in.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    void clear() { used = 0; }
    void add(Steinberg::Vst::ParamID id, double value)
    {
        if (used < static_cast<Steinberg::int32>(queues.size()))
            queues[static_cast<size_t>(used++)].set(id, value);
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        return index >= 0 && index < used ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&,
                                                                  Steinberg::int32&) override
    {
        return nullptr;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        void set(Steinberg::Vst::ParamID newId, double newValue)
        {
            id = newId;
            value = newValue;
        }
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                               Steinberg::Vst::ParamValue& point) override
        {
            if (index != 0)
                return Steinberg::kResultFalse;
            offset = 0;
            point = value;
            return Steinberg::kResultTrue;
        }
        Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32, Steinberg::Vst::ParamValue,
                                               Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }
        Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
    };

    std::array<Queue, 64> queues;
    Steinberg::int32 used = 0;
};

// The VST3 loaded, set up, activated, shown and restored by JUCE's VST3
// hosting; its process() called as JUCE's host calls it, but directly:
// JUCE's host's own processBlock locks a mutex of its MIDI lists at every
// block, which no plug-in can help and which would hide the plug-in's.
class VST3Plugin final : public HostedPlugin
{
public:
    VST3Plugin() : instance(quarnet_test::pluginFormats()[0].load(rate, block))
    {
        if (instance == nullptr)
            return;
        instance->prepareToPlay(rate, block);
        instance->getStateInformation(saved);
        for (juce::AudioProcessorParameter* p : quarnet_test::processorParameters(*instance))
            ids.push_back(idOf(*p));
        if (auto* bypass = instance->getBypassParameter())
            bypassId = idOf(*bypass);
        auto* component = static_cast<Steinberg::Vst::IComponent*>(instance->getPlatformSpecificData());
        if (component != nullptr)
            component->queryInterface(Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        for (int c = 0; c < 2; ++c)
        {
            channels[c].assign(block, 0.0f);
            inputChannels[c] = input.data();
            outputChannels[c] = channels[c].data();
        }
        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputChannels;
        outputBus.channelBuffers32 = outputChannels;
    }
    ~VST3Plugin() override
    {
        closeEditor();
        if (processor != nullptr)
            processor->release();
        if (instance != nullptr)
            instance->releaseResources();
    }

    bool ready() const override
    {
        return processor != nullptr && ids.size() == static_cast<size_t>(parameters) && bypassId != 0;
    }

    void move(int blockIndex) override
    {
        for (int i = 0; i < parameters; ++i)
            changes.add(ids[static_cast<size_t>(i)], valueAt(i, blockIndex));
    }

    void process(const AudioThreadCalls& calls) override
    {
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = block;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outputChanges;
        {
            const AudioThreadCalls::Marked marked(calls);
            processor->process(data);
        }
        changes.clear();
    }

    void perform(HalfWay what) override
    {
        switch (what)
        {
            case HalfWay::programChange:
                instance->setCurrentProgram(0);
                break;
            case HalfWay::stateRestore:
                instance->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
                break;
            case HalfWay::bypass:
                changes.add(bypassId, 1.0);
                break;
            case HalfWay::oversampling:
                oversamplingHigh = !oversamplingHigh;
                changes.add(ids[oversamplingParameter], oversamplingHigh ? 1.0 : 0.0);
                break;
            case HalfWay::reactivation:
                instance->releaseResources();
                instance->prepareToPlay(rate, block);
                break;
            case HalfWay::nothing:
                break;
        }
    }

    bool openEditor() override
    {
        editor.reset(instance->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        editor->addToDesktop(0);
        editor->setVisible(true);
        return editor->getPeer() != nullptr;
    }

    void closeEditor() override { editor.reset(); }

private:
    // JUCE's VST3 host names each parameter by the plug-in's parameter ID.
    static Steinberg::Vst::ParamID idOf(const juce::AudioProcessorParameter& parameter)
    {
        const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*>(&parameter);
        return withId != nullptr ? static_cast<Steinberg::Vst::ParamID>(withId->getParameterID().getLargeIntValue())
                                 : 0;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::vector<Steinberg::Vst::ParamID> ids;
    Steinberg::Vst::ParamID bypassId = 0;
    bool oversamplingHigh = false;
    ParameterChanges changes, outputChanges;
    std::vector<float> channels[2];
    float* inputChannels[2]{};
    float* outputChannels[2]{};
    Steinberg::Vst::AudioBusBuffers inputBus{}, outputBus{};
    juce::MemoryBlock saved;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

class AudioCallback : public testing::TestWithParam<std::tuple<quarnet_test::PluginFormat, Scenario>>
{
protected:
    static void SetUpTestSuite()
    {
        // A user's first start: the factory bank holds the programs.
        processor_test::clearBanksFolder();
        processor_test::installFactoryBank();
    }

    std::unique_ptr<HostedPlugin> load() const
    {
        if (juce::String(std::get<0>(GetParam()).name) == "VST3")
            return std::make_unique<VST3Plugin>();
        return std::make_unique<LV2Plugin>();
    }
};

TEST_P(AudioCallback, CallsNothingThatCanWaitOrAllocate)
{
    const AudioThreadCalls calls;
    ASSERT_TRUE(calls.present()) << "the interposer is not preloaded (LD_PRELOAD)";
    const Scenario& scenario = std::get<1>(GetParam());
    std::unique_ptr<HostedPlugin> plugin = load();
    ASSERT_TRUE(plugin->ready());
    if (scenario.editorOpen)
        ASSERT_TRUE(plugin->openEditor());

    calls.reset();
    // The audio thread asks for the half-way work and waits for it (outside
    // any block, unmarked), as a host's audio thread sits out a restore.
    std::atomic<bool> halfWayDue{false}, finished{false};
    std::thread audio(
        [&]
        {
            for (int b = 0; b < blocks; ++b)
            {
                if (b == blocks / 2 && scenario.halfWay != HalfWay::nothing)
                {
                    halfWayDue = true;
                    while (halfWayDue.load())
                        std::this_thread::yield();
                }
                if (scenario.portsMove)
                    plugin->move(b);
                plugin->process(calls);
            }
            finished = true;
        });
    const testing::AssertionResult done = quarnet_test::pumpUntil(
        [&]
        {
            if (halfWayDue.load())
            {
                plugin->perform(scenario.halfWay);
                halfWayDue = false;
            }
            plugin->idle();
            return finished.load();
        });
    if (!done)
        halfWayDue = false;
    audio.join();
    ASSERT_TRUE(done) << "the audio thread did not finish";
    EXPECT_EQ(quarnet_test::describe(calls.counts()), "none") << "in " << blocks << " blocks";
    plugin->closeEditor();
}

std::string caseName(const testing::TestParamInfo<AudioCallback::ParamType>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndScenarios, AudioCallback,
                         testing::Combine(testing::ValuesIn(quarnet_test::pluginFormats()),
                                          testing::ValuesIn(scenarios)),
                         caseName);

} // namespace
