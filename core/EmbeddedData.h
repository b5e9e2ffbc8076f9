#pragma once

#include <cstddef>

// Binary files linked into a library as read-only data, without a generated
// source file: the assembler includes the file's bytes directly.
//
// QUARNET_EMBED_FILE(name, "absolute path") at namespace scope in one .cpp declares
//   const unsigned char name[]   the bytes of the file, 16-byte aligned
//   const std::size_t name_size  their count
// The library's CMake code must make that .cpp depend on the file.
#define QUARNET_EMBED_STRINGIFY_(x) #x
#define QUARNET_EMBED_STRINGIFY(x) QUARNET_EMBED_STRINGIFY_(x)

#define QUARNET_EMBED_FILE(name, path)                                                                                 \
    __asm__(".pushsection .rodata\n"                                                                                   \
            ".balign 16\n"                                                                                             \
            "quarnet_blob_" #name ":\n"                                                                                \
            ".incbin \"" path "\"\n"                                                                                   \
            "quarnet_blob_" #name "_end:\n"                                                                            \
            ".balign 8\n"                                                                                              \
            "quarnet_blob_" #name "_size:\n"                                                                           \
            ".quad quarnet_blob_" #name "_end - quarnet_blob_" #name "\n"                                              \
            ".popsection\n");                                                                                          \
    extern "C" const unsigned char name[] __asm__("quarnet_blob_" #name);                                              \
    extern "C" const std::size_t name##_size __asm__("quarnet_blob_" #name "_size")
