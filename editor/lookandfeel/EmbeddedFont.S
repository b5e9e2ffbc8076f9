// The embedded typeface (see core/EmbeddedData.h): editor/resources/fonts/
// and its licence file. The build gives the assembler the font's folder as its
// include folder.

#include "core/EmbeddedData.h"

QUARNET_EMBED_FILE(quarnetEmbeddedFont, "Roboto-Regular.ttf")

QUARNET_EMBED_END
