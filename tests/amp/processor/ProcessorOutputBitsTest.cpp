// The processor's output, bit for bit: a 64-bit FNV-1a hash of every output
// sample over each routing, each oversampling factor and a set of settings
// (valve types, sag, overdrive, preamplifier modes and knobs, the simulators'
// models, block sizes), compared with hashes taken from an earlier build.
// Speed work must leave every bit of the sound as it was; a change that is
// meant to change the sound (a new valve table, say) regenerates the table:
// on any difference the test prints the whole table of hashes as it found
// them, ready to paste over the one below.
//
// CTest runs it twice: as the processor finds the CPU, and with
// QUARNET_DISPATCH=baseline, which keeps every kernel on its baseline x86-64
// path. Both must give the same hashes.

#include "ProcessorTestSupport.h"
#include "amp/head/RovaAmplifier.h"
#include "dsp/KernelDispatch.h"
#include "support/PluckedString.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace processor_output_bits_test
{

using namespace processor_test;

namespace
{

using Setting = std::function<void(RoVaAudioApplication&)>;

// Writes a normalised value through setValueNotifyingHost, so the processor takes it as a host's
// change; the index is not range-checked here.
void set(RoVaAudioApplication& processor, int index, float value)
{
    processor.getParameters()[index]->setValueNotifyingHost(value);
}

// Takes the pairs by value and captures that copy, so the returned Setting outlives the braced
// list it was built from. It applies them in list order, so a repeated index ends on its last
// value.
Setting parameters(std::vector<std::pair<int, float>> values)
{
    return [values](RoVaAudioApplication& processor)
    {
        for (const auto& v : values)
            set(processor, v.first, v.second);
    };
}

// The output types the head's own selector does not reach (KT77, EL84,
// 6V6), written into both chains' power-amplifier stage directly.
Setting valveType(int type)
{
    // The same index goes into amplifier1 and amplifier2, so whichever chains a routing uses carry
    // the same output type.
    return [type](RoVaAudioApplication& processor)
    {
        for (Vantor::Rova* chain : {&processor.amplifier1, &processor.amplifier2})
            chain->getHead().getPowerAmp().getStage().setIndex(type);
    };
}

// Runs first, then second. The order matters when both touch the same state: in the "6V6, sag,
// resonance, bias" entry the valve type is written before the parameters.
Setting both(Setting first, Setting second)
{
    return [first, second](RoVaAudioApplication& processor)
    {
        first(processor);
        second(processor);
    };
}

// One case of the table. atStart runs before prepareToPlay; halfWay runs once, when playing
// reaches half the input. An empty std::function is skipped in both places.
struct Settings
{
    const char* name;
    Setting atStart;
    Setting halfWay; // may be empty
    // Cycled in order, one entry per block. It must not be empty: outputHash takes a modulo of its
    // size and prepares for its largest entry.
    std::vector<int> blocks = {128};
    // Used both for the preparation and for making the input, so a rate case changes the input's
    // length as well.
    double rate = 48000.0;
};

const std::vector<Settings>& settingsTable()
{
    // Built once, on the first call. Each name becomes part of a key of referenceHashes, so
    // renaming an entry makes every case of it report "no reference". Adding an entry adds nine
    // cases, one per routing and factor.
    static const std::vector<Settings> table = {
        {"default", {}, {}},
        {"6L6, KT88 half-way", parameters({{21, 0.5f}}), parameters({{21, 1.0f}})},
        {"KT77, EL84 half-way", valveType(3), valveType(4)},
        {"6V6, sag, resonance, bias", both(valveType(5), parameters({{18, 0.6f}, {19, 1.0f}, {20, 0.0f}})), {}},
        {"sag", parameters({{18, 1.0f}}), {}},
        {"overdrive, boost, low", parameters({{2, 1.0f}, {3, 1.0f}, {4, 1.0f}}), {}},
        {"mode B, gain and tone", parameters({{6, 1.0f}, {7, 1.0f}, {8, 0.2f}, {9, 0.8f}, {10, 0.3f}, {11, 0.7f}}), {}},
        {"clean, power amplifier knobs",
         parameters({{7, 0.1f}, {13, 0.0f}, {14, 0.9f}, {15, 0.2f}, {16, 1.0f}, {17, 0.3f}, {22, 0.8f}}),
         {}},
        {"models", parameters({{26, 1.0f}, {28, 0.5f}, {30, 1.0f}}), {}},
        {"eq and impedance off, cabinet filters, levels, gate",
         parameters({{25, 0.0f},
                     {27, 0.0f},
                     {31, 0.3f},
                     {32, 0.6f},
                     {33, 0.8f},
                     {34, 0.5f},
                     {35, 0.4f},
                     {36, 0.2f},
                     {0, 0.8f},
                     {1, 0.3f},
                     {37, 0.4f}}),
         {}},
        {"knobs, mode, valve, sag and overdrive change half-way",
         {},
         parameters({{6, 1.0f}, {7, 0.9f}, {9, 0.1f}, {14, 0.8f}, {18, 1.0f}, {21, 0.5f}, {2, 1.0f}})},
        {"blocks of 32", {}, {}, {32}},
        {"blocks of 512", {}, {}, {512}},
        {"blocks of varying length", {}, {}, {1, 500, 7, 128, 97, 333, 2, 512}},
        {"44.1 kHz", {}, {}, {128}, 44100.0},
    };
    return table;
}

// name goes into the case key; metadata is the value written as the "Routing" program metadata.
struct Routing
{
    const char* name;
    const char* metadata;
};

// The order here and in factors and settingsTable fixes the order of the printed table, not the
// hashes themselves.
const Routing routings[] = {{"Mono", "Mono"}, {"Mono/Stereo", "Mono/Stereo"}, {"Stereo", "Stereo"}};
const int factors[] = {2, 4, 8};

// Parameter 23's value for a factor.
float factorValue(int factor)
{
    // Maps 2 to 0.0 and 4 to 0.5. Any other factor, including 8, gives 1.0.
    return factor == 2 ? 0.0f : (factor == 4 ? 0.5f : 1.0f);
}

// Left: the low E and a strummed chord; right: a plucked pure tone, so that
// the two channels of "Stereo" run on different signals.
struct Input
{
    std::vector<float> left, right;
};

Input input(double rate)
{
    // Each half of the left channel is 0.3 s long: 14400 samples at 48 kHz, 13230 at 44.1 kHz.
    const size_t part = static_cast<size_t>(rate * 0.3);
    std::vector<float> left = quarnet_test::pluckedLowE(rate, -6.0);
    left.resize(part);
    std::vector<float> chord = quarnet_test::strummedChord(rate, -3.0);
    // Appends the chord's first part samples, so the chord must be at least that long. The left
    // channel ends up 2 × part long: 28800 samples at 48 kHz.
    left.insert(left.end(), chord.begin(), chord.begin() + static_cast<std::ptrdiff_t>(part));
    std::vector<float> right = quarnet_test::tonePluck(rate, 196.0, -6.0, 2.0 * 0.3, 0.3);
    // Truncates the tone, or pads it with zeros, to the left channel's length.
    right.resize(left.size());
    return {left, right};
}

// FNV-1a over the samples' raw bytes. Any change in a float's bit pattern changes the hash,
// including the sign of a zero or a NaN's payload. The bytes are read in the machine's own order.
struct Hash
{
    // The 64-bit FNV-1a offset basis.
    std::uint64_t value = 14695981039346656037ull;

    void add(const float* samples, int n)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(samples);
        for (size_t i = 0; i < static_cast<size_t>(n) * sizeof(float); ++i)
        {
            // XOR first, then multiply by the 64-bit FNV prime. That order is what makes it
            // FNV-1a; swapping the two lines would change every hash.
            value ^= bytes[i];
            value *= 1099511628211ull;
        }
    }
};

// Each case gets a fresh processor on an empty Banks folder, so no state carries over between
// cases. The order is routing, then factor, then atStart, all before prepareToPlay.
std::uint64_t outputHash(const Routing& routing, int factor, const Settings& settings)
{
    clearBanksFolder();
    auto processor = std::make_unique<RoVaAudioApplication>();
    setRouting(*processor, routing.metadata);
    set(*processor, RoVaAudioApplication::oversamplingParameter, factorValue(factor));
    if (settings.atStart)
        settings.atStart(*processor);
    // The largest block is the size prepareToPlay is given. It is also the size the buffer is made
    // at, so no later setSize has to grow it.
    int largest = 0;
    for (int b : settings.blocks)
        largest = std::max(largest, b);
    processor->prepareToPlay(settings.rate, largest);
    // The silence played to settle the chains is not hashed; only the input's blocks are.
    playSilenceToSettle(*processor, settings.rate, largest);

    const Input x = input(settings.rate);
    const int length = static_cast<int>(x.left.size());
    // Always two channels, even for "Mono"; both output channels go into the hash.
    juce::AudioBuffer<float> buffer(2, largest);
    juce::MidiBuffer midi;
    Hash hash;
    bool changed = false;
    size_t next = 0;
    for (int offset = 0; offset < length;)
    {
        // halfWay runs at the start of the first block whose offset is at least length / 2. With
        // blocks of 128 at 48 kHz, length / 2 is 14400, so the change comes at offset 14464, the
        // 114th block. With blocks of 512 it comes at 14848. changed is set even when halfWay is
        // empty.
        if (!changed && offset >= length / 2)
        {
            if (settings.halfWay)
                settings.halfWay(*processor);
            changed = true;
        }
        // The last block is cut to what is left of the input. next cycles through the block list,
        // so a varying list repeats from its start.
        const int n = std::min(settings.blocks[next], length - offset);
        next = (next + 1) % settings.blocks.size();
        // Keeps the two channels, does not keep or clear the old content, and avoids reallocating.
        // Since n never exceeds largest, the buffer is never reallocated.
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, x.left.data() + offset, n);
        buffer.copyFrom(1, 0, x.right.data() + offset, n);
        // Processed in place: the output replaces the input in buffer.
        processor->processBlock(buffer, midi);
        // Hashes the left channel, then the right, block by block. The byte order fed to the hash
        // therefore depends on the block sizes: identical samples played in other blocks still
        // give another hash.
        hash.add(buffer.getReadPointer(0), n);
        hash.add(buffer.getReadPointer(1), n);
        offset += n;
    }
    return hash.value;
}

std::string caseName(const Routing& routing, int factor, const Settings& settings)
{
    // Gives "<routing> <factor>x <settings name>", for example "Mono 2x sag". It must match a key
    // of referenceHashes character for character.
    return std::string(routing.name) + " " + std::to_string(factor) + "x " + settings.name;
}

// Hashes from the build before the speed work; regenerate from the printout
// when the sound is meant to change.
// clang-format off
const std::map<std::string, std::uint64_t> referenceHashes = {
    {"Mono 2x default", 0x272778f4a494b7a5ull},
    {"Mono 2x 6L6, KT88 half-way", 0x44779e4276b34d51ull},
    {"Mono 2x KT77, EL84 half-way", 0xa7ebca4bca4fdc91ull},
    {"Mono 2x 6V6, sag, resonance, bias", 0xc28cd1a4a162b0f9ull},
    {"Mono 2x sag", 0x02369bf3630f5a79ull},
    {"Mono 2x overdrive, boost, low", 0x5529ae5f9f8fcc49ull},
    {"Mono 2x mode B, gain and tone", 0x5e86679fd978bafdull},
    {"Mono 2x clean, power amplifier knobs", 0x904fd56cf5300ac1ull},
    {"Mono 2x models", 0x96ebe5d304f34609ull},
    {"Mono 2x eq and impedance off, cabinet filters, levels, gate", 0xe15389402fca5741ull},
    {"Mono 2x knobs, mode, valve, sag and overdrive change half-way", 0x6369475e1b622cd9ull},
    {"Mono 2x blocks of 32", 0xffbb9f5b27b5f72dull},
    {"Mono 2x blocks of 512", 0x88b269bb0cfc6935ull},
    {"Mono 2x blocks of varying length", 0x7094c7975dddf3bdull},
    {"Mono 2x 44.1 kHz", 0xa1648b048e363d09ull},
    {"Mono 4x default", 0x23b1e0cbc6b43699ull},
    {"Mono 4x 6L6, KT88 half-way", 0x21363feb59866e79ull},
    {"Mono 4x KT77, EL84 half-way", 0x422b46881948c105ull},
    {"Mono 4x 6V6, sag, resonance, bias", 0xf19d65bb4ae52e19ull},
    {"Mono 4x sag", 0xefc944bde454f305ull},
    {"Mono 4x overdrive, boost, low", 0x3bf4f2894068205dull},
    {"Mono 4x mode B, gain and tone", 0x33a042e99df70889ull},
    {"Mono 4x clean, power amplifier knobs", 0x13b81c3d56ce7885ull},
    {"Mono 4x models", 0xae66880154115119ull},
    {"Mono 4x eq and impedance off, cabinet filters, levels, gate", 0x2d9ae8cbece2cf5dull},
    {"Mono 4x knobs, mode, valve, sag and overdrive change half-way", 0xafae34b1e2a5c2e5ull},
    {"Mono 4x blocks of 32", 0xd924e164d75c94a1ull},
    {"Mono 4x blocks of 512", 0x232165ec123a6031ull},
    {"Mono 4x blocks of varying length", 0xa7928562de1e6061ull},
    {"Mono 4x 44.1 kHz", 0xe3b3e3f056f3673dull},
    {"Mono 8x default", 0xab2f742976cd480dull},
    {"Mono 8x 6L6, KT88 half-way", 0x98335c655c4caa79ull},
    {"Mono 8x KT77, EL84 half-way", 0x0101e2fecbeffc89ull},
    {"Mono 8x 6V6, sag, resonance, bias", 0x9e9565373ce2ff1dull},
    {"Mono 8x sag", 0x8b18e67385dd8615ull},
    {"Mono 8x overdrive, boost, low", 0x8a652f6d50ba19f5ull},
    {"Mono 8x mode B, gain and tone", 0xf6ae16524c4535f5ull},
    {"Mono 8x clean, power amplifier knobs", 0xfa1297a443f43b35ull},
    {"Mono 8x models", 0x2f22b8a438bef0adull},
    {"Mono 8x eq and impedance off, cabinet filters, levels, gate", 0x31399fcbc83921edull},
    {"Mono 8x knobs, mode, valve, sag and overdrive change half-way", 0xdf412bd0a4387931ull},
    {"Mono 8x blocks of 32", 0x92a83ef47e0c3c81ull},
    {"Mono 8x blocks of 512", 0x8f96f1870b02fc11ull},
    {"Mono 8x blocks of varying length", 0xa982d0bba048e261ull},
    {"Mono 8x 44.1 kHz", 0xae62a03b55320ad5ull},
    {"Mono/Stereo 2x default", 0x09760707a417a3a7ull},
    {"Mono/Stereo 2x 6L6, KT88 half-way", 0x1dc63758680cda11ull},
    {"Mono/Stereo 2x KT77, EL84 half-way", 0x6afd7962fc941b08ull},
    {"Mono/Stereo 2x 6V6, sag, resonance, bias", 0x4634b74be040fc4eull},
    {"Mono/Stereo 2x sag", 0x6d87df9013d7023dull},
    {"Mono/Stereo 2x overdrive, boost, low", 0xfa18b8b6adbfd6e9ull},
    {"Mono/Stereo 2x mode B, gain and tone", 0x3d32d084b37e7c51ull},
    {"Mono/Stereo 2x clean, power amplifier knobs", 0x6a4a543212ad1b5cull},
    {"Mono/Stereo 2x models", 0x954048c3a7f01ad0ull},
    {"Mono/Stereo 2x eq and impedance off, cabinet filters, levels, gate", 0x482a8c08f2a035dcull},
    {"Mono/Stereo 2x knobs, mode, valve, sag and overdrive change half-way", 0x31fe9a38d0821752ull},
    {"Mono/Stereo 2x blocks of 32", 0xf998e7f97ea141c3ull},
    {"Mono/Stereo 2x blocks of 512", 0x6d7773c37e75f8cfull},
    {"Mono/Stereo 2x blocks of varying length", 0x470f562fc8becea3ull},
    {"Mono/Stereo 2x 44.1 kHz", 0xed88b0a08a264ef5ull},
    {"Mono/Stereo 4x default", 0xb61aea71c9cfc001ull},
    {"Mono/Stereo 4x 6L6, KT88 half-way", 0x69fc3d14d834cab1ull},
    {"Mono/Stereo 4x KT77, EL84 half-way", 0x33e885dc417105e5ull},
    {"Mono/Stereo 4x 6V6, sag, resonance, bias", 0xd7c0662b120da0cfull},
    {"Mono/Stereo 4x sag", 0xc70a96f09cc5660cull},
    {"Mono/Stereo 4x overdrive, boost, low", 0x8262de1c42f1f6b7ull},
    {"Mono/Stereo 4x mode B, gain and tone", 0x810236179fa5c66dull},
    {"Mono/Stereo 4x clean, power amplifier knobs", 0x605ebe8bba8d2a90ull},
    {"Mono/Stereo 4x models", 0x49d4fcca83545376ull},
    {"Mono/Stereo 4x eq and impedance off, cabinet filters, levels, gate", 0xa6dd1e6a6ddf0471ull},
    {"Mono/Stereo 4x knobs, mode, valve, sag and overdrive change half-way", 0x8ecedda665b52a9cull},
    {"Mono/Stereo 4x blocks of 32", 0x23ff64965731b97dull},
    {"Mono/Stereo 4x blocks of 512", 0x0b6a1791ba5b1939ull},
    {"Mono/Stereo 4x blocks of varying length", 0xe4a8f7ac1b2fb88dull},
    {"Mono/Stereo 4x 44.1 kHz", 0xc598267426b7cd42ull},
    {"Mono/Stereo 8x default", 0x9b7dc4b86fe9bbe0ull},
    {"Mono/Stereo 8x 6L6, KT88 half-way", 0x771ce39e16b7c9b8ull},
    {"Mono/Stereo 8x KT77, EL84 half-way", 0x5083b6699b9494ebull},
    {"Mono/Stereo 8x 6V6, sag, resonance, bias", 0x5f5c91b4f2846306ull},
    {"Mono/Stereo 8x sag", 0x159df5f12c676480ull},
    {"Mono/Stereo 8x overdrive, boost, low", 0x718891509d8f20a0ull},
    {"Mono/Stereo 8x mode B, gain and tone", 0xb0447da032a4d540ull},
    {"Mono/Stereo 8x clean, power amplifier knobs", 0xac1b8db88f52329cull},
    {"Mono/Stereo 8x models", 0x6c151e246fd7a317ull},
    {"Mono/Stereo 8x eq and impedance off, cabinet filters, levels, gate", 0xf79ea2beec3b98e7ull},
    {"Mono/Stereo 8x knobs, mode, valve, sag and overdrive change half-way", 0x947510ce249497c8ull},
    {"Mono/Stereo 8x blocks of 32", 0x26c6f9b94d0cc07cull},
    {"Mono/Stereo 8x blocks of 512", 0x72895468711b3d98ull},
    {"Mono/Stereo 8x blocks of varying length", 0x5a0479e8765a3dbcull},
    {"Mono/Stereo 8x 44.1 kHz", 0xafb9176bec63e4c2ull},
    {"Stereo 2x default", 0x5f3f3280956eda35ull},
    {"Stereo 2x 6L6, KT88 half-way", 0xf15bf01fd4d213d8ull},
    {"Stereo 2x KT77, EL84 half-way", 0x8e59be1852883a6cull},
    {"Stereo 2x 6V6, sag, resonance, bias", 0x369eb80ab22f7f3full},
    {"Stereo 2x sag", 0x9c8e46b9c72d967dull},
    {"Stereo 2x overdrive, boost, low", 0xeb104be77ac9884eull},
    {"Stereo 2x mode B, gain and tone", 0x17f578c5a3b34cc5ull},
    {"Stereo 2x clean, power amplifier knobs", 0xa3597886ca100c2eull},
    {"Stereo 2x models", 0x08a540d744e26ffcull},
    {"Stereo 2x eq and impedance off, cabinet filters, levels, gate", 0xd0e9e587ac15c76dull},
    {"Stereo 2x knobs, mode, valve, sag and overdrive change half-way", 0x0b85b3c76dcd57cfull},
    {"Stereo 2x blocks of 32", 0x21e5dda18ed61421ull},
    {"Stereo 2x blocks of 512", 0x45981105c7b0cacdull},
    {"Stereo 2x blocks of varying length", 0xd48d8d6677aa5d71ull},
    {"Stereo 2x 44.1 kHz", 0x8e9c1cda3e247599ull},
    {"Stereo 4x default", 0xd8b83ec55a26ff20ull},
    {"Stereo 4x 6L6, KT88 half-way", 0x3907072185d988c5ull},
    {"Stereo 4x KT77, EL84 half-way", 0x53df90a4b3e80797ull},
    {"Stereo 4x 6V6, sag, resonance, bias", 0x51884bf08f1ff200ull},
    {"Stereo 4x sag", 0x1ff05dbd6611a444ull},
    {"Stereo 4x overdrive, boost, low", 0xc32db88b6482ca39ull},
    {"Stereo 4x mode B, gain and tone", 0xb016ce6843184c61ull},
    {"Stereo 4x clean, power amplifier knobs", 0xb05d76b1cccc9202ull},
    {"Stereo 4x models", 0xdd3afb63d72025d4ull},
    {"Stereo 4x eq and impedance off, cabinet filters, levels, gate", 0x97e1db39bd0748e2ull},
    {"Stereo 4x knobs, mode, valve, sag and overdrive change half-way", 0xed02a10de8bbb9b4ull},
    {"Stereo 4x blocks of 32", 0x5b76becb65f09e0cull},
    {"Stereo 4x blocks of 512", 0x39371320fd14c8a4ull},
    {"Stereo 4x blocks of varying length", 0x29c7a7d815cc74e8ull},
    {"Stereo 4x 44.1 kHz", 0x69d9830dbd2ebddfull},
    {"Stereo 8x default", 0x1d52a1bf899ce971ull},
    {"Stereo 8x 6L6, KT88 half-way", 0x1211147050252d5eull},
    {"Stereo 8x KT77, EL84 half-way", 0x3e55448799c457b4ull},
    {"Stereo 8x 6V6, sag, resonance, bias", 0x7f21798c03a3c362ull},
    {"Stereo 8x sag", 0x4a937e908eb7f00eull},
    {"Stereo 8x overdrive, boost, low", 0xec4de6951a85432cull},
    {"Stereo 8x mode B, gain and tone", 0x0fcf7f29e0f86ddfull},
    {"Stereo 8x clean, power amplifier knobs", 0xab63a0e57fbb908aull},
    {"Stereo 8x models", 0xdea52f634239824eull},
    {"Stereo 8x eq and impedance off, cabinet filters, levels, gate", 0xe7b206b55f7645f4ull},
    {"Stereo 8x knobs, mode, valve, sag and overdrive change half-way", 0x29bfcabf00189ff7ull},
    {"Stereo 8x blocks of 32", 0x3f55d2c16c675e49ull},
    {"Stereo 8x blocks of 512", 0xce713e864f6510e5ull},
    {"Stereo 8x blocks of varying length", 0x046aa0d1a792e425ull},
    {"Stereo 8x 44.1 kHz", 0x514bf41ca16b5a24ull},
};
// clang-format on

bool baselineRequested()
{
    // An unset variable gives nullptr, and so a false result.
    const char* value = std::getenv("QUARNET_DISPATCH");
    return value != nullptr && std::strcmp(value, "baseline") == 0;
}

// 3 routings × 3 factors × 15 settings give 135 cases, each from its own processor. The run
// continues past every mismatch so that the whole table can be printed.
TEST(ProcessorOutputBits, EveryRoutingFactorAndSettingGivesTheReferenceHash)
{
    if (baselineRequested())
    {
        // An EXPECT rather than an ASSERT: the hashes are still computed and compared when the
        // dispatch check fails.
        EXPECT_FALSE(Vantor::useX86_64_v3Kernels());
    }
    // Printed so that a log shows which kernel path produced its hashes.
    std::printf("Kernels: %s\n", Vantor::useX86_64_v3Kernels() ? "x86-64-v3" : "baseline");
    std::string table;
    int differences = 0;
    for (const Routing& routing : routings)
        for (int factor : factors)
            for (const Settings& settings : settingsTable())
            {
                const std::string name = caseName(routing, factor, settings);
                const std::uint64_t actual = outputHash(routing, factor, settings);
                char row[160];
                // The row has the same layout as the entries of referenceHashes, so the printout
                // can be pasted over them. 160 characters hold the longest name and the 16 hex
                // digits.
                std::snprintf(row, sizeof(row), "    {\"%s\", 0x%016" PRIx64 "ull},\n", name.c_str(), actual);
                table += row;
                const auto reference = referenceHashes.find(name);
                // A case with no entry in the map counts as a difference, just as a different hash
                // does.
                if (reference == referenceHashes.end() || reference->second != actual)
                {
                    ++differences;
                    char found[40];
                    // The found hash always has 16 zero-padded digits. The reference below is
                    // streamed with std::hex, which drops leading zeros.
                    std::snprintf(found, sizeof(found), "0x%016" PRIx64, actual);
                    if (reference == referenceHashes.end())
                        ADD_FAILURE() << name << ": hash " << found << ", no reference";
                    else
                        ADD_FAILURE() << name << ": hash " << found << ", reference 0x" << std::hex
                                      << reference->second;
                }
            }
    // Printed only when some case differs. The table holds every row, matching ones included, so
    // it can replace the reference map whole.
    if (differences > 0)
        std::printf("The hashes as this build gives them:\n%s", table.c_str());
}

} // namespace

} // namespace processor_output_bits_test
