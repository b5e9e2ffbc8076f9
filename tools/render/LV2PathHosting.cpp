// JUCE's LV2 hosting, searching the folders of LV2_PATH when it is set, as
// lilv's own hosts do. JUCE 7.0.5 always loads ~/.lv2, /usr/lib/lv2 and
// /usr/local/lib/lv2, and lilv keeps the newest version of a plug-in's URI,
// so an installed Quarnet (perhaps newer) would stand in for the bundle a
// tool or a test means to load. Programs linked through
// quarnet_host_lv2_from_lv2_path (cmake/QuarnetJuce.cmake) have every call
// JUCE makes to lilv_world_load_all come here (the linker's --wrap).

#include <lilv/lilv.h>

#include <cstdlib>

extern "C" void __real_lilv_world_load_all(LilvWorld* world);

extern "C" void __wrap_lilv_world_load_all(LilvWorld* world)
{
    if (const char* path = std::getenv("LV2_PATH"); path != nullptr && path[0] != '\0')
    {
        LilvNode* folders = lilv_new_string(world, path);
        lilv_world_set_option(world, LILV_OPTION_LV2_PATH, folders);
        lilv_node_free(folders);
    }
    __real_lilv_world_load_all(world);
}
