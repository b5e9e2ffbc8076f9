#pragma once

// Binary files linked into a library as read-only data, without a generated
// source file: the assembler includes the file's bytes directly. The bytes
// are defined in an assembler source of the library's own (.S), which the
// compiler never sees: link-time optimisation carries no top-level asm from
// one partition to another, and an assembler source is plain object code to
// the linker under every set of flags.
//
// In the library's .S file (run through the C preprocessor):
//   #include "core/EmbeddedData.h"
//   QUARNET_EMBED_FILE(name, "absolute path")
// defines the bytes, 16-byte aligned, and their count. In the C++ source
// that reads them,
//   QUARNET_EMBEDDED_FILE(name);
// at namespace scope declares
//   const unsigned char name[]   the bytes of the file
//   const std::size_t name_size  their count
// The library's CMake code must make the .S file depend on the files.
#define QUARNET_EMBED_STRINGIFY_(x) #x
#define QUARNET_EMBED_STRINGIFY(x) QUARNET_EMBED_STRINGIFY_(x)

#ifdef __ASSEMBLER__

#ifdef _WIN32

// PE/COFF: read-only data in .rdata (GNU as knows no .pushsection there, and
// symbols are the module's own unless exported, so nothing is hidden).
#define QUARNET_EMBED_FILE(name, path)                                                                                 \
    .section .rdata, "dr";                                                                                             \
    .balign 16;                                                                                                        \
    .globl quarnet_blob_##name;                                                                                        \
    quarnet_blob_##name:;                                                                                              \
    .incbin path;                                                                                                      \
    quarnet_blob_##name##_end:;                                                                                        \
    .balign 8;                                                                                                         \
    .globl quarnet_blob_##name##_size;                                                                                 \
    quarnet_blob_##name##_size:;                                                                                       \
    .quad quarnet_blob_##name##_end - quarnet_blob_##name;                                                             \
    .text

#define QUARNET_EMBED_END

#else

// Hidden: the symbols serve the library's own code, never another module's.
#define QUARNET_EMBED_FILE(name, path)                                                                                 \
    .pushsection .rodata;                                                                                              \
    .balign 16;                                                                                                        \
    .globl quarnet_blob_##name;                                                                                        \
    .hidden quarnet_blob_##name;                                                                                       \
    quarnet_blob_##name:;                                                                                              \
    .incbin path;                                                                                                      \
    quarnet_blob_##name##_end:;                                                                                        \
    .balign 8;                                                                                                         \
    .globl quarnet_blob_##name##_size;                                                                                 \
    .hidden quarnet_blob_##name##_size;                                                                                \
    quarnet_blob_##name##_size:;                                                                                       \
    .quad quarnet_blob_##name##_end - quarnet_blob_##name;                                                             \
    .popsection

// The object file asks for no executable stack.
#define QUARNET_EMBED_END .section .note.GNU-stack, "", @progbits

#endif

#else

#include <cstddef>

#define QUARNET_EMBEDDED_FILE(name)                                                                                    \
    extern "C" const unsigned char name[] __asm__("quarnet_blob_" #name);                                              \
    extern "C" const std::size_t name##_size __asm__("quarnet_blob_" #name "_size")

#endif
