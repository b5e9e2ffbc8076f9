#include "amp/BuiltInImpulseResponses.h"

#include "core/EmbeddedData.h"

#include <cstddef>

// The data files hold little-endian IEEE-754 floats, read in place.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the embedded tables are little-endian");
static_assert(sizeof(float) == 4, "the embedded tables hold 32-bit floats");

// Written by tools/impulse_responses/generate.py: the distinct responses of
// each set back to back, in the order of the Stored lists below.
QUARNET_EMBEDDED_FILE(cabinetResponseData);
QUARNET_EMBEDDED_FILE(impedanceCurveResponseData);
QUARNET_EMBEDDED_FILE(eqCurveResponseData);

namespace Vantor
{
namespace
{

struct Stored
{
    int length;
    float sampleRate;
};

struct ModelEntry
{
    int left; // position in the set's Stored list
    int right;
};

// Cabinets: 25 stored responses for 22 models and two sides.
constexpr Stored cabinetStored[] = {
    {200, 48000.0f},  //  0  1x12 open-back American combo, dynamic on the cap edge
    {131, 48000.0f},  //  1  1x10 open-back combo, dynamic on the cap
    {235, 48000.0f},  //  2  2x12 open back (British alnico), dynamic on the cap
    {1805, 48000.0f}, //  3  4x12 closed (60 W type) in a room, condenser at 1 m
    {151, 48000.0f},  //  4  1x8 practice combo
    {436, 48000.0f},  //  5  4x10 open back, large dynamic
    {377, 48000.0f},  //  6  4x12 closed (60 W type), dynamic on the cap edge
    {246, 48000.0f},  //  7  the same 4x12, 45 degrees off axis
    {530, 48000.0f},  //  8  4x12 closed (25 W type), dynamic on the cap edge
    {960, 48000.0f},  //  9  2x12 closed (30 W type), dynamic on the cap edge
    {960, 48000.0f},  // 10  the same 2x12, mic moved 1 cm
    {198, 48000.0f},  // 11  1x12 closed (American ceramic), dynamic on the cap
    {135, 48000.0f},  // 12  the same 1x12, condenser at 30 cm
    {233, 48000.0f},  // 13  2x10 open-back combo
    {238, 48000.0f},  // 14  4x12 closed (25 W type), dynamic on the cap
    {165, 48000.0f},  // 15  1x15 open-back combo
    {227, 48000.0f},  // 16  2x12 open back (30 W type)
    {493, 48000.0f},  // 17  4x12 closed (25 W type), ribbon
    {920, 44100.0f},  // 18  4x12 closed (60 W type), condenser at 30 cm
    {960, 48000.0f},  // 19  2x12 closed (30 W type), condenser at 50 cm
    {143, 44100.0f},  // 20  1x10 open-back combo (ceramic), bright
    {303, 48000.0f},  // 21  4x12 slant (25 W type), off axis
    {159, 48000.0f},  // 22  1x12 open-back British combo (alnico)
    {126, 48000.0f},  // 23  the 1x10 of model 1, off axis
    {179, 48000.0f},  // 24  the 2x12 of model 2, on the cone
};

// Model 7 is a stereo pair of the two microphones of models 16 and 15; model
// 10 plays model 6's left microphone on both sides.  What each response is:
// docs/impulse-responses/README.md.
constexpr ModelEntry cabinetModels[BuiltInImpulseResponses::numCabinetModels] = {
    {0, 0},   {1, 23},  {2, 24},  {3, 3},   {4, 4},   {5, 5}, {6, 7},   {8, 17},  {9, 10},  {11, 12}, {6, 6},
    {13, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {8, 8}, {18, 18}, {19, 19}, {20, 20}, {21, 21}, {22, 22},
};

constexpr Stored impedanceCurveStored[] = {
    {490, 48000.0f}, {960, 48000.0f}, {960, 48000.0f}, {960, 48000.0f}, {960, 48000.0f},
    {960, 48000.0f}, {960, 48000.0f}, {960, 48000.0f}, {960, 48000.0f},
};

// One side only: the right entry is never read.
constexpr ModelEntry impedanceCurveModels[BuiltInImpulseResponses::numImpedanceCurveModels] = {
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8},
};

constexpr Stored eqCurveStored[] = {
    {161, 48000.0f}, {149, 48000.0f},  {211, 48000.0f}, {120, 48000.0f}, {331, 48000.0f},
    {449, 48000.0f}, {4097, 48000.0f}, {82, 48000.0f},  {161, 48000.0f}, {160, 48000.0f},
    {157, 48000.0f}, {165, 48000.0f},  {153, 48000.0f},
};

// Both sides play the same voicing.
constexpr ModelEntry eqCurveModels[BuiltInImpulseResponses::numEqCurveModels] = {
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12},
};

struct SetData
{
    const Stored* stored;
    int numStored;
    const ModelEntry* models;
    int numModels;
    int numSides;
    const unsigned char* bytes;
    std::size_t numBytes;
};

template <typename T, std::size_t N>
constexpr int countOf(const T (&)[N])
{
    return static_cast<int>(N);
}

SetData getSetData(BuiltInImpulseResponses::Set set) noexcept
{
    switch (set)
    {
        case BuiltInImpulseResponses::Set::cabinet:
            return {cabinetStored,       countOf(cabinetStored),  cabinetModels, countOf(cabinetModels), 2,
                    cabinetResponseData, cabinetResponseData_size};
        case BuiltInImpulseResponses::Set::impedanceCurve:
            return {impedanceCurveStored,
                    countOf(impedanceCurveStored),
                    impedanceCurveModels,
                    countOf(impedanceCurveModels),
                    1,
                    impedanceCurveResponseData,
                    impedanceCurveResponseData_size};
        case BuiltInImpulseResponses::Set::eqCurve:
            return {eqCurveStored,       countOf(eqCurveStored),  eqCurveModels, countOf(eqCurveModels), 2,
                    eqCurveResponseData, eqCurveResponseData_size};
    }
    return {nullptr, 0, nullptr, 0, 0, nullptr, 0};
}

} // namespace

int BuiltInImpulseResponses::getNumModels(Set set) noexcept
{
    return getSetData(set).numModels;
}

int BuiltInImpulseResponses::getNumSides(Set set) noexcept
{
    return getSetData(set).numSides;
}

int BuiltInImpulseResponses::getNumStoredSamples(Set set) noexcept
{
    return static_cast<int>(getSetData(set).numBytes / sizeof(float));
}

BuiltInImpulseResponses::Table BuiltInImpulseResponses::getTable(Set set, Side side, int modelIndex) noexcept
{
    const Table empty{nullptr, 0, 0.0f};
    const SetData data = getSetData(set);
    if (modelIndex < 0 || modelIndex >= data.numModels)
        return empty;
    if (side == Side::right && data.numSides < 2)
        return empty;

    const int position = side == Side::left ? data.models[modelIndex].left : data.models[modelIndex].right;
    if (position < 0 || position >= data.numStored)
        return empty;
    std::size_t offset = 0;
    for (int i = 0; i < position; ++i)
        offset += static_cast<std::size_t>(data.stored[i].length);

    // A data file shorter than the tables it should hold gives no table
    // rather than a read past its end.
    const Stored& stored = data.stored[position];
    const std::size_t numFloats = data.numBytes / sizeof(float);
    if (offset + static_cast<std::size_t>(stored.length) > numFloats)
        return empty;

    const float* samples = reinterpret_cast<const float*>(data.bytes) + offset;
    return {samples, stored.length, stored.sampleRate};
}

} // namespace Vantor
