// The VST3's controller, given the component's state, asks its host to read
// the parameters again (restartComponent) as VST3 wants every call to the
// host's component handler made: on the host's UI thread, and here after
// setComponentState has returned (Ardour 7 holds a lock through that call
// which its restartComponent takes again). A host of the test's own, on the
// VST3 SDK's interfaces alone, loads the built bundle's module and its
// controller class and gives the state on the test's thread, its UI thread,
// with a run loop offered: the restart must come from that loop's timer, and
// from no other thread. JUCE's message thread, which posted it before, is the
// plug-in's own thread in a host that shows no editor.

#include "support/QuarnetPluginFormats.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace vst3_restart_test
{

namespace
{

using namespace Steinberg;

bool sameIid(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// A run loop whose timers the test fires on its own thread.
class TestRunLoop final : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override
    {
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultTrue; }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) override
    {
        timers.push_back(handler);
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        timers.erase(std::remove(timers.begin(), timers.end(), handler), timers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    void fireTimers()
    {
        const std::vector<Linux::ITimerHandler*> due = timers;
        for (Linux::ITimerHandler* t : due)
            t->onTimer();
    }

    std::vector<Linux::ITimerHandler*> timers;
};

struct Restart
{
    std::thread::id thread;
    int32 flags;
    bool insideSetComponentState;
};

class TestComponentHandler final : public Vst::IComponentHandler
{
public:
    explicit TestComponentHandler(bool offerRunLoop) : offersRunLoop(offerRunLoop) {}

    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        restarts.push_back({std::this_thread::get_id(), flags, insideSetComponentState.load()});
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, Vst::IComponentHandler::iid) || sameIid(iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        if (offersRunLoop && sameIid(iid, Linux::IRunLoop::iid))
        {
            *obj = &runLoop;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    std::vector<Restart> restartsSoFar()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return restarts;
    }

    const bool offersRunLoop;
    TestRunLoop runLoop;
    std::atomic<bool> insideSetComponentState{false};

private:
    std::mutex mutex;
    std::vector<Restart> restarts;
};

// A stream with nothing in it: the controller reads no state of its own.
class EmptyStream final : public IBStream
{
public:
    tresult PLUGIN_API read(void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void*, int32, int32*) override { return kResultFalse; }
    tresult PLUGIN_API seek(int64, int32, int64* result) override
    {
        if (result != nullptr)
            *result = 0;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        *pos = 0;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
};

class TestHostContext final : public FUnknown
{
public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
};

struct RestartCase
{
    const char* name;
    bool offerRunLoop;
};

void PrintTo(const RestartCase& c, std::ostream* out)
{
    *out << c.name;
}

class VST3Restart : public testing::TestWithParam<RestartCase>
{
protected:
    void SetUp() override
    {
        const std::string library = std::string(QUARNET_VST3_BUNDLE) + "/Contents/x86_64-linux/Quarnet.so";
        module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        auto* entry = reinterpret_cast<bool (*)(void*)>(::dlsym(module, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (*)()>(::dlsym(module, "GetPluginFactory"));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(getFactory, nullptr);
        ASSERT_TRUE(entry(module));
        entered = true;
        factory = getFactory();
        ASSERT_NE(factory, nullptr);
        // The component too, as a host makes it: it holds the plug-in's own
        // message thread.
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo(i, &info) != kResultOk)
                continue;
            if (std::strcmp(info.category, kVstComponentControllerClass) == 0 && controller == nullptr)
                factory->createInstance(info.cid, Vst::IEditController::iid, reinterpret_cast<void**>(&controller));
            if (std::strcmp(info.category, kVstAudioEffectClass) == 0 && component == nullptr)
                factory->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component));
        }
        ASSERT_NE(component, nullptr) << "no component class";
        ASSERT_EQ(component->initialize(&context), kResultOk);
        ASSERT_NE(controller, nullptr) << "no controller class";
        ASSERT_EQ(controller->initialize(&context), kResultOk);
        // Connected to each other, as hosts do: JUCE 8's controller finds its
        // processor through the connection before it reads a state.
        component->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
        controller->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
        ASSERT_NE(componentPoint, nullptr);
        ASSERT_NE(controllerPoint, nullptr);
        ASSERT_EQ(componentPoint->connect(controllerPoint), kResultOk);
        ASSERT_EQ(controllerPoint->connect(componentPoint), kResultOk);
    }

    void TearDown() override
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler(nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto* exit = reinterpret_cast<bool (*)()>(::dlsym(module, "ModuleExit")))
                exit();
        // The module stays loaded: its threads may still be ending.
    }

    void* module = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    TestHostContext context;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Hosts, VST3Restart,
                         testing::Values(RestartCase{"WithARunLoop", true}),
                         [](const testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

TEST_P(VST3Restart, AfterTheComponentStateComesOnTheHostsThreadOnceTheCallReturned)
{
    TestComponentHandler handler(GetParam().offerRunLoop);
    // The controller lets go of the handler before the handler goes.
    struct HandlerReset
    {
        Vst::IEditController* controller;
        ~HandlerReset() { controller->setComponentHandler(nullptr); }
    } handlerReset{controller};
    ASSERT_EQ(controller->setComponentHandler(&handler), kResultOk);
    EmptyStream state;
    handler.insideSetComponentState = true;
    controller->setComponentState(&state);
    handler.insideSetComponentState = false;
    const std::thread::id hostThread = std::this_thread::get_id();

    if (handler.offersRunLoop)
    {
        ASSERT_EQ(handler.runLoop.timers.size(), 1u) << "no timer of the host's run loop asked for";
        handler.runLoop.fireTimers();
        const std::vector<Restart> restarts = handler.restartsSoFar();
        ASSERT_EQ(restarts.size(), 1u);
        EXPECT_EQ(restarts[0].thread, hostThread);
        EXPECT_FALSE(restarts[0].insideSetComponentState);
        EXPECT_NE(restarts[0].flags & Vst::kParamValuesChanged, 0);
        EXPECT_TRUE(handler.runLoop.timers.empty()) << "the timer was left registered";
    }

    // Nothing else comes, from any thread, over a while: a restart posted to
    // a thread of the plug-in's own came within milliseconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until)
    {
        for (const Restart& r : handler.restartsSoFar())
        {
            ASSERT_EQ(r.thread, hostThread) << "a restart from another thread";
            ASSERT_FALSE(r.insideSetComponentState) << "a restart inside setComponentState";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(handler.restartsSoFar().size(), handler.offersRunLoop ? 1u : 0u);
}

} // namespace vst3_restart_test
