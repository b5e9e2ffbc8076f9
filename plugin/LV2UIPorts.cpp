#include "LV2UIPorts.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace quarnet_lv2
{

LV2UIPorts* LV2UIPorts::create(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                               LV2UI_Controller controller, LV2UI_Widget* widget,
                               const LV2_Feature* const* hostFeatures)
{
    LV2PluginPorts* plugin = nullptr;
    const LV2UI_Touch* touch = nullptr;
    std::vector<LV2_Feature> features;
    for (auto f = hostFeatures; f != nullptr && *f != nullptr; ++f)
    {
        features.push_back(**f);
        if (std::strcmp((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0)
            plugin = static_cast<LV2PluginPorts*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_UI__touch) == 0)
            touch = static_cast<const LV2UI_Touch*>((*f)->data);
    }
    // One UI per instance: a second would share the first's editor.
    if (plugin == nullptr || !plugin->claimUi())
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
    {
        plugin->releaseUi();
        return nullptr;
    }
    return new LV2UIPorts(*plugin, juceUi, juceHandle, write, controller, touch);
}

LV2UIPorts::LV2UIPorts(LV2PluginPorts& p, const LV2UI_Descriptor* ui, LV2UI_Handle handle, LV2UI_Write_Function w,
                       LV2UI_Controller c, const LV2UI_Touch* t)
    : plugin(p),
      juceUi(ui),
      juceHandle(handle),
      write(w),
      controller(c),
      touch(t),
      juceIdle(static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface))),
      hostValues(p.getParameterPorts().size(), std::numeric_limits<float>::quiet_NaN()),
      seenVersions(p.getParameterPorts().size(), 0),
      uiThread(std::this_thread::get_id())
{
    for (size_t i = 0; i < seenVersions.size(); ++i)
        seenVersions[i] = plugin.shared(i).version.load(std::memory_order_acquire);
    heldTouches.reserve(seenVersions.size());
    plugin.getProcessor().addListener(this);
}

LV2UIPorts::~LV2UIPorts()
{
    plugin.getProcessor().removeListener(this);
    releaseHeldTouches(true);
    juceUi->cleanup(juceHandle);
    plugin.releaseUi();
}

void LV2UIPorts::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    const int p = static_cast<int>(port) - plugin.getLayout().firstParameter();
    if (format == 0 && size == sizeof(float) && p >= 0 && p < plugin.getLayout().parameters)
        hostValues[static_cast<size_t>(p)] = *static_cast<const float*>(buffer);
}

int LV2UIPorts::resize(int width, int height)
{
    const auto* juceResize = static_cast<const LV2UI_Resize*>(juceUi->extension_data(LV2_UI__resize));
    return juceResize->ui_resize(juceHandle, width, height);
}

uint32_t LV2UIPorts::getOptions(LV2_Options_Option* options)
{
    const auto* juceOptions = static_cast<const LV2_Options_Interface*>(juceUi->extension_data(LV2_OPTIONS__interface));
    return juceOptions->get(juceHandle, options);
}

uint32_t LV2UIPorts::setOptions(const LV2_Options_Option* options)
{
    const auto* juceOptions = static_cast<const LV2_Options_Interface*>(juceUi->extension_data(LV2_OPTIONS__interface));
    return juceOptions->set(juceHandle, options);
}

int LV2UIPorts::idle()
{
    const int closed = juceIdle != nullptr ? juceIdle->idle(juceHandle) : 0;
    sendPluginChanges();
    releaseHeldTouches(false);
    return closed;
}

void LV2UIPorts::releaseHeldTouches(bool all)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const auto due = [all, now](const HeldTouch& held) { return all || now >= held.releaseAt; };
    for (const HeldTouch& held : heldTouches)
        if (due(held))
            touch->touch(touch->handle, held.port, false);
    heldTouches.erase(std::remove_if(heldTouches.begin(), heldTouches.end(), due), heldTouches.end());
}

void LV2UIPorts::sendPluginChanges()
{
    for (size_t i = 0; i < seenVersions.size(); ++i)
    {
        const std::uint32_t version = plugin.shared(i).version.load(std::memory_order_acquire);
        if (version != seenVersions[i])
            sendToHost(i, plugin.shared(i).value.load(std::memory_order_relaxed));
        seenVersions[i] = version;
    }
}

void LV2UIPorts::sendToHost(size_t i, float v)
{
    if (bitsOf(v) == bitsOf(hostValues[i]))
        return;
    hostValues[i] = v;
    write(controller, static_cast<uint32_t>(plugin.getLayout().firstParameter()) + static_cast<uint32_t>(i),
          sizeof(float), 0, &v);
}

bool LV2UIPorts::isTheEditorsGesture() const
{
    return std::this_thread::get_id() == uiThread && !plugin.restoringOnThisThread();
}

void LV2UIPorts::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    const int port = plugin.portOfParameter(index);
    if (port < 0 || !isTheEditorsGesture())
        return;
    const auto i = static_cast<size_t>(port - plugin.getLayout().firstParameter());
    // What the processor reported of this parameter before is outdated: the
    // gesture's values follow, inside the host's touch. (Other parameters'
    // reports wait for the idle callback: sent now, a program's next
    // parameters would reach the host before their own gestures' touch, and
    // a host recording touched ports (Ardour's Touch automation) would keep
    // their earlier values.)
    seenVersions[i] = plugin.shared(i).version.load(std::memory_order_acquire);
    plugin.shared(i).editorOwns.store(true, std::memory_order_relaxed);
    // A port still held from the last gesture stays touched.
    const auto held = std::find_if(heldTouches.begin(), heldTouches.end(),
                                   [port](const HeldTouch& h) { return h.port == static_cast<uint32_t>(port); });
    if (held != heldTouches.end())
        heldTouches.erase(held);
    else if (touch != nullptr)
        touch->touch(touch->handle, static_cast<uint32_t>(port), true);
}

void LV2UIPorts::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    const int port = plugin.portOfParameter(index);
    if (port < 0 || !isTheEditorsGesture())
        return;
    const auto i = static_cast<size_t>(port - plugin.getLayout().firstParameter());
    // The gesture's last value goes to the host before the host owns the
    // parameter again.
    sendToHost(i, plugin.getParameterPorts()[i].currentValue());
    plugin.shared(i).editorOwns.store(false, std::memory_order_relaxed);
    if (touch != nullptr)
        heldTouches.push_back({static_cast<uint32_t>(port), juce::Time::getMillisecondCounterHiRes() + touchHoldMilliseconds});
}

namespace
{

// The UI of the copy of the plug-in's binary that made the instance, where
// that is another copy than this one: a host that finds two installations of
// the plug-in (the package's and a build in ~/.lv2, say) may make the
// instance from one binary and load the UI from the other. Each copy has a
// JUCE of its own. An editor is built by the instance's copy, with that
// copy's message thread stopped while the host's thread serves its messages,
// which only that copy's UI does (this copy's would stop its own thread: the
// other's went on dispatching the messages the building posted to components
// not yet whole). So the instance's own UI is made, from its binary and its
// bundle, and this copy passes the host's calls on to it.
class OtherCopysUi : public HostUi
{
public:
    static HostUi* create(const LV2PluginPorts& plugin, LV2UI_Write_Function write, LV2UI_Controller controller,
                          LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        Dl_info where{};
        if (dladdr(plugin.addressInItsBinary(), &where) == 0 || where.dli_fname == nullptr)
            return nullptr;
        // Already loaded (it made the instance): found, never loaded anew.
        void* library = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr)
            return nullptr;
        const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
        const LV2UI_Descriptor* ui = entry != nullptr ? entry(0) : nullptr;
        const std::string bundle =
            juce::File(where.dli_fname).getParentDirectory().getFullPathName().toStdString() + "/";
        LV2UI_Handle handle =
            ui != nullptr ? ui->instantiate(ui, JucePlugin_LV2URI, bundle.c_str(), write, controller, widget, features)
                          : nullptr;
        if (handle == nullptr)
        {
            dlclose(library);
            return nullptr;
        }
        return new OtherCopysUi(library, ui, handle);
    }

    ~OtherCopysUi() override
    {
        ui->cleanup(handle);
        dlclose(library);
    }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) override
    {
        if (ui->port_event != nullptr)
            ui->port_event(handle, port, size, format, buffer);
    }
    int idle() override { return idleInterface != nullptr ? idleInterface->idle(handle) : 0; }
    int resize(int width, int height) override
    {
        return resizeInterface != nullptr ? resizeInterface->ui_resize(handle, width, height) : 1;
    }
    uint32_t getOptions(LV2_Options_Option* options) override
    {
        return optionsInterface != nullptr ? optionsInterface->get(handle, options)
                                           : static_cast<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN);
    }
    uint32_t setOptions(const LV2_Options_Option* options) override
    {
        return optionsInterface != nullptr ? optionsInterface->set(handle, options)
                                           : static_cast<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN);
    }

private:
    OtherCopysUi(void* l, const LV2UI_Descriptor* u, LV2UI_Handle h)
        : library(l),
          ui(u),
          handle(h),
          idleInterface(static_cast<const LV2UI_Idle_Interface*>(u->extension_data(LV2_UI__idleInterface))),
          resizeInterface(static_cast<const LV2UI_Resize*>(u->extension_data(LV2_UI__resize))),
          optionsInterface(static_cast<const LV2_Options_Interface*>(u->extension_data(LV2_OPTIONS__interface)))
    {
    }

    void* library;
    const LV2UI_Descriptor* ui;
    LV2UI_Handle handle;
    const LV2UI_Idle_Interface* idleInterface;
    const LV2UI_Resize* resizeInterface;
    const LV2_Options_Interface* optionsInterface;
};

// The instance the host hands the UI, if any.
const LV2PluginPorts* instanceOf(const LV2_Feature* const* features)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0)
            return static_cast<const LV2PluginPorts*>((*f)->data);
    return nullptr;
}

} // namespace

} // namespace quarnet_lv2

using quarnet_lv2::HostUi;
using quarnet_lv2::LV2UIPorts;

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2UI_Descriptor descriptor{
        quarnet_juce_lv2ui_descriptor(0)->URI,
        [](const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        {
            const quarnet_lv2::LV2PluginPorts* plugin = quarnet_lv2::instanceOf(features);
            HostUi* ui = plugin != nullptr && !plugin->madeByThisBinary()
                             ? quarnet_lv2::OtherCopysUi::create(*plugin, write, controller, widget, features)
                             : LV2UIPorts::create(pluginUri, bundlePath, write, controller, widget, features);
            return ui;
        },
        [](LV2UI_Handle ui) { delete static_cast<HostUi*>(ui); },
        [](LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        { static_cast<HostUi*>(ui)->portEvent(port, size, format, buffer); },
        [](const char* uri) -> const void*
        {
            // JUCE's UI interfaces, called with the UI.
            static const LV2UI_Idle_Interface idle{[](LV2UI_Handle ui) { return static_cast<HostUi*>(ui)->idle(); }};
            static const LV2UI_Resize resize{nullptr, [](LV2UI_Feature_Handle ui, int width, int height)
                                             { return static_cast<HostUi*>(ui)->resize(width, height); }};
            static const LV2_Options_Interface options{
                [](LV2_Handle ui, LV2_Options_Option* o) { return static_cast<HostUi*>(ui)->getOptions(o); },
                [](LV2_Handle ui, const LV2_Options_Option* o) { return static_cast<HostUi*>(ui)->setOptions(o); }};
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
