/*
 * Defines the shared metadata texts declared in MetadataKeys.h in three layers: a file-local char
 * array holds each text's bytes, a StaticText wraps that array, and the exported String is built
 * from the StaticText and a byte count that lengthOf works out at compile time. The three layers
 * are defined in that order, which fixes the order in which they are initialised within this file.
 */
#include "amp/MetadataKeys.h"

namespace RoVaMetadata
{
namespace
{
char cab1IRPathBytes[] = "Cab1IRPath";
char cab2IRPathBytes[] = "Cab2IRPath";
char routingBytes[] = "Routing";
char guiScalingFactorBytes[] = "GUIScalingFactor";
char routingLockedBytes[] = "RoutingLocked";
char activeViewBytes[] = "ActiveView";
char monoBytes[] = "Mono";
char monoStereoBytes[] = "Mono/Stereo";
char stereoBytes[] = "Stereo";
char amplifierFrontBytes[] = "AmplifierFront";
char amplifierBackBytes[] = "AmplifierBack";
char irPathBytes[] = "IRPath";

Vantor::StaticText cab1IRPathText(cab1IRPathBytes);
Vantor::StaticText cab2IRPathText(cab2IRPathBytes);
Vantor::StaticText routingText(routingBytes);
Vantor::StaticText guiScalingFactorText(guiScalingFactorBytes);
Vantor::StaticText routingLockedText(routingLockedBytes);
Vantor::StaticText activeViewText(activeViewBytes);
Vantor::StaticText monoText(monoBytes);
Vantor::StaticText monoStereoText(monoStereoBytes);
Vantor::StaticText stereoText(stereoBytes);
Vantor::StaticText amplifierFrontText(amplifierFrontBytes);
Vantor::StaticText amplifierBackText(amplifierBackBytes);
Vantor::StaticText irPathText(irPathBytes);

// Every text is ASCII: its length in code points is its byte count.
template <std::size_t N>
constexpr std::int64_t lengthOf(const char (&)[N])
{
    // N counts the terminating null, so it is dropped: "Mono/Stereo" is a char[12] and gives a
    // length of 11.
    return static_cast<std::int64_t>(N - 1);
}
} // namespace

// Within one translation unit, namespace-scope objects are initialised in the order they are
// defined, so each StaticText above is made before the String built from it. Moving these
// definitions above the texts would reverse that order.
const Vantor::String cab1IRPathKey(cab1IRPathText, lengthOf(cab1IRPathBytes));
const Vantor::String cab2IRPathKey(cab2IRPathText, lengthOf(cab2IRPathBytes));
const Vantor::String routingKey(routingText, lengthOf(routingBytes));
const Vantor::String guiScalingFactorKey(guiScalingFactorText, lengthOf(guiScalingFactorBytes));
const Vantor::String routingLockedKey(routingLockedText, lengthOf(routingLockedBytes));
const Vantor::String activeViewKey(activeViewText, lengthOf(activeViewBytes));
const Vantor::String monoRouting(monoText, lengthOf(monoBytes));
const Vantor::String monoStereoRouting(monoStereoText, lengthOf(monoStereoBytes));
const Vantor::String stereoRouting(stereoText, lengthOf(stereoBytes));
const Vantor::String amplifierFrontView(amplifierFrontText, lengthOf(amplifierFrontBytes));
const Vantor::String amplifierBackView(amplifierBackText, lengthOf(amplifierBackBytes));
const Vantor::String irPathKey(irPathText, lengthOf(irPathBytes));
} // namespace RoVaMetadata
