#pragma once

#include <cstddef>

// Generated tables (valve curves, built-in impulse responses) are committed as
// little-endian binary files under amp/data/ and linked into the library as
// read-only data, which keeps both the repository and the compile time small.
//
// QUARNET_EMBED_DATA(name, "file") at namespace scope in one .cpp declares
//   const unsigned char name[]   the bytes of amp/data/<file>, 16-byte aligned
//   const std::size_t name_size  their count
// The build makes every .cpp of amp/ depend on the files in amp/data/.
#define QUARNET_EMBED_STRINGIFY_(x) #x
#define QUARNET_EMBED_STRINGIFY(x) QUARNET_EMBED_STRINGIFY_(x)

#define QUARNET_EMBED_DATA(name, file)                                                                                 \
    __asm__(".pushsection .rodata\n"                                                                                   \
            ".balign 16\n"                                                                                             \
            "quarnet_blob_" #name ":\n"                                                                                \
            ".incbin \"" QUARNET_EMBED_STRINGIFY(QUARNET_AMP_DATA_DIR) "/" file "\"\n"                                 \
                                                                       "quarnet_blob_" #name "_end:\n"                 \
                                                                       ".balign 8\n"                                   \
                                                                       "quarnet_blob_" #name "_size:\n"                \
                                                                       ".quad quarnet_blob_" #name                     \
                                                                       "_end - quarnet_blob_" #name "\n"               \
                                                                       ".popsection\n");                               \
    extern "C" const unsigned char name[] __asm__("quarnet_blob_" #name);                                              \
    extern "C" const std::size_t name##_size __asm__("quarnet_blob_" #name "_size")
