#pragma once

#include "core/EmbeddedData.h"

// Generated tables (valve curves, built-in impulse responses) are committed as
// little-endian binary files under amp/data/ and linked into the library as
// read-only data, which keeps both the repository and the compile time small.
//
// QUARNET_EMBED_DATA(name, "file") at namespace scope in one .cpp declares
//   const unsigned char name[]   the bytes of amp/data/<file>, 16-byte aligned
//   const std::size_t name_size  their count
// The build makes every .cpp of amp/ depend on the files in amp/data/.
#define QUARNET_EMBED_DATA(name, file) QUARNET_EMBED_FILE(name, QUARNET_EMBED_STRINGIFY(QUARNET_AMP_DATA_DIR) "/" file)
