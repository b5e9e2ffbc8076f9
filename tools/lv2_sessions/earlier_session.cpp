// Saves an LV2 session of Quarnet.lv2 as lilv hosts (jalv, Ardour) save one,
// and renders what the plug-in plays when the session is reopened. Built
// apart from the project against Debian's liblilv-dev, and run on an earlier
// build's bundle to make the test data of sessions saved by that version
// (tests/data/lv2-sessions/), from the repository's top:
//
//   g++ -std=c++17 -O2 -I tests tools/lv2_sessions/earlier_session.cpp $(pkg-config --cflags --libs lilv-0)
//   LV2_PATH=<folder holding the bundle> HOME=... VANTOR_COMMON_APPDATA=... \
//     ./a.out save <session folder>
//   ... ./a.out render <session folder> <output.f32>
//
// save: a new instance on the factory bank (which the common application-data
// folder holds) plays a while, the host sets the preamp gain and the bass,
// plays again, and the session is saved into the folder (manifest.ttl and
// state.ttl, as jalv's File > Save writes them). render: a new instance
// reopens the session (the plug-in's state, then the saved port values), and
// plays renderedInput() in blocks of renderBlock; the left output after its
// leading silence is written as raw 32-bit floats.

#include "support/EarlierSessionRender.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr const char* pluginUri = "urn:kelmaudio:quarnet";

struct Urids
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names{""};
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                     {
                         auto& self = *static_cast<Urids*>(h);
                         const auto found = self.ids.find(uri);
                         if (found != self.ids.end())
                             return found->second;
                         self.names.emplace_back(uri);
                         return self.ids[uri] = static_cast<LV2_URID>(self.names.size() - 1);
                     }};
    LV2_URID_Unmap unmap{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
                         {
                             auto& self = *static_cast<Urids*>(h);
                             return id < self.names.size() ? self.names[id].c_str() : nullptr;
                         }};
};

struct Host
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    Urids urids;
    int32_t maxBlock = earlier_session::renderBlock;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, &urids.map}, unmapFeature{LV2_URID__unmap, &urids.unmap};
    LV2_Feature optionsFeature{}, boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<float> audio[4];

    Host()
    {
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr)
            return;
        options = {{LV2_OPTIONS_INSTANCE, 0, urids.map.map(&urids, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                    urids.map.map(&urids, LV2_ATOM__Int), &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        const LV2_Feature* const features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};
        instance = lilv_plugin_instantiate(plugin, 48000.0, features);
        if (instance == nullptr)
            return;
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        controls.assign(ports, 0.0f);
        std::vector<float> defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        for (uint32_t p = 0; p < ports; ++p)
        {
            controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port(instance, p, &controls[p]);
        }
        for (int c = 0; c < 4; ++c)
        {
            audio[c].assign(earlier_session::renderBlock, 0.0f);
            lilv_instance_connect_port(instance, port(audioSymbol(c)), audio[c].data());
        }
        lilv_instance_activate(instance);
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    static const char* audioSymbol(int c)
    {
        static const char* const symbols[] = {"audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2"};
        return symbols[c];
    }

    uint32_t port(const char* symbol) const
    {
        LilvNode* s = lilv_new_string(world, symbol);
        const LilvPort* p = lilv_plugin_get_port_by_symbol(plugin, s);
        lilv_node_free(s);
        return p != nullptr ? lilv_port_get_index(plugin, p) : UINT32_MAX;
    }

    // One block of the input (both channels); the left output.
    const std::vector<float>& run(const float* input)
    {
        for (int c = 0; c < 2; ++c)
            std::memcpy(audio[c].data(), input, sizeof(float) * earlier_session::renderBlock);
        lilv_instance_run(instance, earlier_session::renderBlock);
        return audio[2];
    }

    static const void* getValue(const char* symbol, void* user, uint32_t* size, uint32_t* type)
    {
        auto& self = *static_cast<Host*>(user);
        const uint32_t p = self.port(symbol);
        if (p >= self.controls.size())
            return nullptr;
        *size = sizeof(float);
        *type = self.urids.map.map(&self.urids, LV2_ATOM__Float);
        return &self.controls[p];
    }

    static void setValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<Host*>(user);
        const uint32_t p = self.port(symbol);
        if (p < self.controls.size() && size == sizeof(float) &&
            type == self.urids.map.map(&self.urids, LV2_ATOM__Float))
            self.controls[p] = *static_cast<const float*>(value);
    }
};

int save(const char* folder)
{
    Host host;
    if (host.instance == nullptr)
        return 2;
    const std::vector<float> silence(earlier_session::renderBlock, 0.0f);
    for (int i = 0; i < 40; ++i)
        host.run(silence.data());
    host.controls[host.port("preamp_gain")] = 0.875f;
    host.controls[host.port("preamp_bass")] = 0.25f;
    for (int i = 0; i < 40; ++i)
        host.run(silence.data());
    LilvState* state = lilv_state_new_from_instance(host.plugin, host.instance, &host.urids.map, nullptr, nullptr,
                                                    nullptr, folder, &Host::getValue, &host,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    if (state == nullptr)
        return 3;
    const int status =
        lilv_state_save(host.world, &host.urids.map, &host.urids.unmap, state, nullptr, folder, "state.ttl");
    lilv_state_free(state);
    return status == 0 ? 0 : 4;
}

int render(const char* folder, const char* output)
{
    Host host;
    if (host.instance == nullptr)
        return 2;
    const std::string path = std::string(folder) + "/state.ttl";
    LilvState* state = lilv_state_new_from_file(host.world, &host.urids.map, nullptr, path.c_str());
    if (state == nullptr)
        return 3;
    lilv_state_restore(state, host.instance, &Host::setValue, &host, 0, nullptr);
    lilv_state_free(state);
    const std::vector<float> input = earlier_session::renderedInput();
    std::vector<float> left;
    for (size_t at = 0; at < input.size(); at += earlier_session::renderBlock)
    {
        const std::vector<float>& out = host.run(input.data() + at);
        left.insert(left.end(), out.begin(), out.end());
    }
    left.erase(left.begin(), left.begin() + earlier_session::mutedSamples);
    FILE* file = std::fopen(output, "wb");
    if (file == nullptr)
        return 4;
    const bool written = std::fwrite(left.data(), sizeof(float), left.size(), file) == left.size();
    return std::fclose(file) == 0 && written ? 0 : 4;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "save") == 0)
        return save(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "render") == 0)
        return render(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s save <session folder> | render <session folder> <output.f32>\n", argv[0]);
    return 1;
}
