// An LV2 host that holds one instance and plays nothing, on lilv as jalv and
// Ardour use it (JUCE's LV2 hosting would not do: its worker thread looks
// for work every millisecond, whatever the plug-in does):
//
//     lilv_idle_host <plug-in URI>
//
// Loads the plug-in from LV2_PATH, makes an instance with the features a
// host gives (URID map, the largest block as an option, bounded blocks),
// connects every port, activates it, says how many threads the process had
// before the instance was made and has with it ("threads: <before> before,
// <with> with the instance"), says "idle" on standard error and waits until
// its standard input ends; then deactivates and frees the instance. Exit
// status 0 when all went so.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

std::map<std::string, LV2_URID> urids;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    return urids.emplace(uri, static_cast<LV2_URID>(urids.size() + 1)).first->second;
}

// The process's threads, as /proc lists them.
int countThreads()
{
    int threads = 0;
    if (DIR* tasks = ::opendir("/proc/self/task"))
    {
        while (const dirent* entry = ::readdir(tasks))
            threads += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return threads;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <plug-in URI>\n", argv[0]);
        return 2;
    }
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "no plug-in %s on LV2_PATH\n", argv[1]);
        return 1;
    }

    constexpr int block = 512;
    int32_t maxBlock = block;
    LV2_URID_Map map{nullptr, mapUri};
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength),
                                           sizeof(int32_t), mapUri(nullptr, LV2_ATOM__Int), &maxBlock},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* const features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    const int threadsBefore = countThreads();
    LilvInstance* instance = lilv_plugin_instantiate(plugin, 48000.0, features);
    if (instance == nullptr)
    {
        std::fprintf(stderr, "the plug-in made no instance\n");
        return 1;
    }

    // Control ports at their defaults, audio ports on buffers of silence.
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(ports), controls(ports);
    std::vector<std::vector<float>> audio(ports);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    for (uint32_t p = 0; p < ports; ++p)
    {
        if (lilv_port_is_a(plugin, lilv_plugin_get_port_by_index(plugin, p), audioClass))
        {
            audio[p].assign(block, 0.0f);
            lilv_instance_connect_port(instance, p, audio[p].data());
        }
        else
        {
            controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port(instance, p, &controls[p]);
        }
    }
    lilv_node_free(audioClass);
    lilv_instance_activate(instance);

    std::fprintf(stderr, "threads: %d before, %d with the instance\n", threadsBefore, countThreads());
    std::fprintf(stderr, "idle\n");
    char bytes[64];
    while (::read(0, bytes, sizeof bytes) > 0)
    {
    }

    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_world_free(world);
    return 0;
}
