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

using namespace processor_test;

namespace
{

using Setting = std::function<void(RoVaAudioApplication&)>;

void set(RoVaAudioApplication& processor, int index, float value)
{
    processor.getParameters()[index]->setValueNotifyingHost(value);
}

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
    return [type](RoVaAudioApplication& processor)
    {
        for (Vantor::Rova* chain : {&processor.amplifier1, &processor.amplifier2})
            chain->getHead().getPowerAmp().getStage().setIndex(type);
    };
}

Setting both(Setting first, Setting second)
{
    return [first, second](RoVaAudioApplication& processor)
    {
        first(processor);
        second(processor);
    };
}

struct Settings
{
    const char* name;
    Setting atStart;
    Setting halfWay; // may be empty
    std::vector<int> blocks = {128};
    double rate = 48000.0;
};

const std::vector<Settings>& settingsTable()
{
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

struct Routing
{
    const char* name;
    const char* metadata;
};

const Routing routings[] = {{"Mono", "Mono"}, {"Mono/Stereo", "Mono/Stereo"}, {"Stereo", "Stereo"}};
const int factors[] = {2, 4, 8};

// Parameter 23's value for a factor.
float factorValue(int factor)
{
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
    const size_t part = static_cast<size_t>(rate * 0.3);
    std::vector<float> left = quarnet_test::pluckedLowE(rate, -6.0);
    left.resize(part);
    std::vector<float> chord = quarnet_test::strummedChord(rate, -3.0);
    left.insert(left.end(), chord.begin(), chord.begin() + static_cast<std::ptrdiff_t>(part));
    std::vector<float> right = quarnet_test::tonePluck(rate, 196.0, -6.0, 2.0 * 0.3, 0.3);
    right.resize(left.size());
    return {left, right};
}

struct Hash
{
    std::uint64_t value = 14695981039346656037ull;

    void add(const float* samples, int n)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(samples);
        for (size_t i = 0; i < static_cast<size_t>(n) * sizeof(float); ++i)
        {
            value ^= bytes[i];
            value *= 1099511628211ull;
        }
    }
};

std::uint64_t outputHash(const Routing& routing, int factor, const Settings& settings)
{
    clearBanksFolder();
    auto processor = std::make_unique<RoVaAudioApplication>();
    setRouting(*processor, routing.metadata);
    set(*processor, RoVaAudioApplication::oversamplingParameter, factorValue(factor));
    if (settings.atStart)
        settings.atStart(*processor);
    int largest = 0;
    for (int b : settings.blocks)
        largest = std::max(largest, b);
    processor->prepareToPlay(settings.rate, largest);
    finishWarmUp(*processor, settings.rate, largest);

    const Input x = input(settings.rate);
    const int length = static_cast<int>(x.left.size());
    juce::AudioBuffer<float> buffer(2, largest);
    juce::MidiBuffer midi;
    Hash hash;
    bool changed = false;
    size_t next = 0;
    for (int offset = 0; offset < length;)
    {
        if (!changed && offset >= length / 2)
        {
            if (settings.halfWay)
                settings.halfWay(*processor);
            changed = true;
        }
        const int n = std::min(settings.blocks[next], length - offset);
        next = (next + 1) % settings.blocks.size();
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, x.left.data() + offset, n);
        buffer.copyFrom(1, 0, x.right.data() + offset, n);
        processor->processBlock(buffer, midi);
        hash.add(buffer.getReadPointer(0), n);
        hash.add(buffer.getReadPointer(1), n);
        offset += n;
    }
    return hash.value;
}

std::string caseName(const Routing& routing, int factor, const Settings& settings)
{
    return std::string(routing.name) + " " + std::to_string(factor) + "x " + settings.name;
}

// Hashes from the build before the speed work; regenerate from the printout
// when the sound is meant to change.
// clang-format off
const std::map<std::string, std::uint64_t> referenceHashes = {
    {"Mono 2x default", 0x224224a647c3547dull},
    {"Mono 2x 6L6, KT88 half-way", 0xa0b01ca44e9519b5ull},
    {"Mono 2x KT77, EL84 half-way", 0x4f418e824ea385fdull},
    {"Mono 2x 6V6, sag, resonance, bias", 0x2ed46aa3f3a18a75ull},
    {"Mono 2x sag", 0xacf8b48e6081cf3dull},
    {"Mono 2x overdrive, boost, low", 0xc941256a9c3f5309ull},
    {"Mono 2x mode B, gain and tone", 0x387a477707cd197dull},
    {"Mono 2x clean, power amplifier knobs", 0x547794f303aed90dull},
    {"Mono 2x models", 0xb933c87152450af1ull},
    {"Mono 2x eq and impedance off, cabinet filters, levels, gate", 0xa061afe029de57c9ull},
    {"Mono 2x knobs, mode, valve, sag and overdrive change half-way", 0x5f80baed17076039ull},
    {"Mono 2x blocks of 32", 0x3f48691ad77da6adull},
    {"Mono 2x blocks of 512", 0xa078adc60cc70ed9ull},
    {"Mono 2x blocks of varying length", 0x33f76162d4f7b7c5ull},
    {"Mono 2x 44.1 kHz", 0xb1fd290f3f189469ull},
    {"Mono 4x default", 0x1adb77d4c679fcc9ull},
    {"Mono 4x 6L6, KT88 half-way", 0x0215b3133969b305ull},
    {"Mono 4x KT77, EL84 half-way", 0xb6bbfbadf8da84ddull},
    {"Mono 4x 6V6, sag, resonance, bias", 0x736cf7d98c30a655ull},
    {"Mono 4x sag", 0x9b721c97e649fc49ull},
    {"Mono 4x overdrive, boost, low", 0x964338d6326ae159ull},
    {"Mono 4x mode B, gain and tone", 0x546c772ea92f7aa1ull},
    {"Mono 4x clean, power amplifier knobs", 0x66664cb26f550189ull},
    {"Mono 4x models", 0x14382d33c8448865ull},
    {"Mono 4x eq and impedance off, cabinet filters, levels, gate", 0x9616aacb2abed855ull},
    {"Mono 4x knobs, mode, valve, sag and overdrive change half-way", 0xed1fddb7a0565609ull},
    {"Mono 4x blocks of 32", 0xe70eb2835694b059ull},
    {"Mono 4x blocks of 512", 0x39b7367d536ffa15ull},
    {"Mono 4x blocks of varying length", 0x0261d35561dcc53dull},
    {"Mono 4x 44.1 kHz", 0x3c5c998fd03ace95ull},
    {"Mono 8x default", 0xff99113e0d0fab55ull},
    {"Mono 8x 6L6, KT88 half-way", 0x55dfcddec9c3bbe5ull},
    {"Mono 8x KT77, EL84 half-way", 0xddfe2d09d2d201b1ull},
    {"Mono 8x 6V6, sag, resonance, bias", 0x001aca5026d5ae31ull},
    {"Mono 8x sag", 0xefaf818e6863f075ull},
    {"Mono 8x overdrive, boost, low", 0xc22cc118a4d82cd9ull},
    {"Mono 8x mode B, gain and tone", 0x4038bc65e515f8c5ull},
    {"Mono 8x clean, power amplifier knobs", 0xcbf327f0200efd05ull},
    {"Mono 8x models", 0xf1c48f2d21e59c59ull},
    {"Mono 8x eq and impedance off, cabinet filters, levels, gate", 0x464c782ee885d419ull},
    {"Mono 8x knobs, mode, valve, sag and overdrive change half-way", 0x46d387d9e7662f79ull},
    {"Mono 8x blocks of 32", 0x20a3d9f6413afb81ull},
    {"Mono 8x blocks of 512", 0x81283ff7a19e8361ull},
    {"Mono 8x blocks of varying length", 0x50344579a93ff4e1ull},
    {"Mono 8x 44.1 kHz", 0x7b0500c0c66527e5ull},
    {"Mono/Stereo 2x default", 0xcb60aedaf18e7380ull},
    {"Mono/Stereo 2x 6L6, KT88 half-way", 0x66b8014dc6dbc46full},
    {"Mono/Stereo 2x KT77, EL84 half-way", 0xd885abac6f38063full},
    {"Mono/Stereo 2x 6V6, sag, resonance, bias", 0xd1f1ec7bd9104773ull},
    {"Mono/Stereo 2x sag", 0xfee4c8416b47c32bull},
    {"Mono/Stereo 2x overdrive, boost, low", 0x22133050d5ebcf39ull},
    {"Mono/Stereo 2x mode B, gain and tone", 0x3ca71cae98ce5728ull},
    {"Mono/Stereo 2x clean, power amplifier knobs", 0x5e5dba5d1bbe39b6ull},
    {"Mono/Stereo 2x models", 0xd7db47700d50698dull},
    {"Mono/Stereo 2x eq and impedance off, cabinet filters, levels, gate", 0xfa84195f67332e2eull},
    {"Mono/Stereo 2x knobs, mode, valve, sag and overdrive change half-way", 0x71fcb1fb972a5470ull},
    {"Mono/Stereo 2x blocks of 32", 0xc24b06dbc0c4e1f7ull},
    {"Mono/Stereo 2x blocks of 512", 0x96c0fe143cdb6b41ull},
    {"Mono/Stereo 2x blocks of varying length", 0x04fa4e0d139f007bull},
    {"Mono/Stereo 2x 44.1 kHz", 0x25d7e7abe7054b7dull},
    {"Mono/Stereo 4x default", 0x52fa96cae2250fc8ull},
    {"Mono/Stereo 4x 6L6, KT88 half-way", 0x1b57ab4f38abcc62ull},
    {"Mono/Stereo 4x KT77, EL84 half-way", 0x6cf0e9fd4ae5cc80ull},
    {"Mono/Stereo 4x 6V6, sag, resonance, bias", 0x0cf2ed13aa786b36ull},
    {"Mono/Stereo 4x sag", 0x858c68082360bb83ull},
    {"Mono/Stereo 4x overdrive, boost, low", 0x90b800935296a9b6ull},
    {"Mono/Stereo 4x mode B, gain and tone", 0x44e676d9f2b6b280ull},
    {"Mono/Stereo 4x clean, power amplifier knobs", 0xa7dac3808241bb34ull},
    {"Mono/Stereo 4x models", 0x6dd7550f4f9fd2b7ull},
    {"Mono/Stereo 4x eq and impedance off, cabinet filters, levels, gate", 0x7e9aba8ed1736d7cull},
    {"Mono/Stereo 4x knobs, mode, valve, sag and overdrive change half-way", 0x08dc5aacb1472c32ull},
    {"Mono/Stereo 4x blocks of 32", 0x58ad107569654b34ull},
    {"Mono/Stereo 4x blocks of 512", 0x0e467b7b7207a04full},
    {"Mono/Stereo 4x blocks of varying length", 0xa5abe60846864705ull},
    {"Mono/Stereo 4x 44.1 kHz", 0x5dbe84af992c3c9cull},
    {"Mono/Stereo 8x default", 0x9bbc177e00065280ull},
    {"Mono/Stereo 8x 6L6, KT88 half-way", 0x8e3159da51f94157ull},
    {"Mono/Stereo 8x KT77, EL84 half-way", 0x00d575030513ac06ull},
    {"Mono/Stereo 8x 6V6, sag, resonance, bias", 0xbfd757f6c6b6ba09ull},
    {"Mono/Stereo 8x sag", 0x46784701821da801ull},
    {"Mono/Stereo 8x overdrive, boost, low", 0x4b2fee76085e07c2ull},
    {"Mono/Stereo 8x mode B, gain and tone", 0x9f2a3f0cda47afdbull},
    {"Mono/Stereo 8x clean, power amplifier knobs", 0x16c1aab2a61014e7ull},
    {"Mono/Stereo 8x models", 0x96ffe51a12b8f5aaull},
    {"Mono/Stereo 8x eq and impedance off, cabinet filters, levels, gate", 0xb237953f527e44d2ull},
    {"Mono/Stereo 8x knobs, mode, valve, sag and overdrive change half-way", 0xba2cec0f80f10a8bull},
    {"Mono/Stereo 8x blocks of 32", 0x41aac100c452ef15ull},
    {"Mono/Stereo 8x blocks of 512", 0x70808b3db5afe0e0ull},
    {"Mono/Stereo 8x blocks of varying length", 0xba75c23fd37d2ca0ull},
    {"Mono/Stereo 8x 44.1 kHz", 0x68139d8e2bdb407cull},
    {"Stereo 2x default", 0xfa5c9699f2ebafd7ull},
    {"Stereo 2x 6L6, KT88 half-way", 0x1779b7ae02cae50eull},
    {"Stereo 2x KT77, EL84 half-way", 0x07707dc8f3c36986ull},
    {"Stereo 2x 6V6, sag, resonance, bias", 0xfadd2789c8a1204dull},
    {"Stereo 2x sag", 0xf7bd7805ee6bd316ull},
    {"Stereo 2x overdrive, boost, low", 0xff5ce67e5cc0874bull},
    {"Stereo 2x mode B, gain and tone", 0xb5a0c1b2ddf5ab52ull},
    {"Stereo 2x clean, power amplifier knobs", 0xc01b9710202433daull},
    {"Stereo 2x models", 0xaccd16d4f769d3adull},
    {"Stereo 2x eq and impedance off, cabinet filters, levels, gate", 0xf00a3e21bc7fa9dbull},
    {"Stereo 2x knobs, mode, valve, sag and overdrive change half-way", 0x8414b398e94cb0a0ull},
    {"Stereo 2x blocks of 32", 0x48f89562f4fd61ecull},
    {"Stereo 2x blocks of 512", 0x66f684c8325ef84dull},
    {"Stereo 2x blocks of varying length", 0x217b13c0d91875efull},
    {"Stereo 2x 44.1 kHz", 0x1271686d619a6d21ull},
    {"Stereo 4x default", 0x35235c6056c6def4ull},
    {"Stereo 4x 6L6, KT88 half-way", 0xfe897866a1bc5304ull},
    {"Stereo 4x KT77, EL84 half-way", 0x38cc63eae114dd38ull},
    {"Stereo 4x 6V6, sag, resonance, bias", 0x6cbcc2bfeb57fa91ull},
    {"Stereo 4x sag", 0x16fca085bf67a192ull},
    {"Stereo 4x overdrive, boost, low", 0xf06306f58af9555aull},
    {"Stereo 4x mode B, gain and tone", 0x9f3132534d1a6dd2ull},
    {"Stereo 4x clean, power amplifier knobs", 0xaa531d7274002a45ull},
    {"Stereo 4x models", 0x82140894c730dad4ull},
    {"Stereo 4x eq and impedance off, cabinet filters, levels, gate", 0x5bf544f0138929a7ull},
    {"Stereo 4x knobs, mode, valve, sag and overdrive change half-way", 0x46c281eb337276f4ull},
    {"Stereo 4x blocks of 32", 0xf79751d82d871472ull},
    {"Stereo 4x blocks of 512", 0x5f98eaeb6de472e1ull},
    {"Stereo 4x blocks of varying length", 0x470eac98bc24d3c8ull},
    {"Stereo 4x 44.1 kHz", 0x0d70325b97baaf5aull},
    {"Stereo 8x default", 0xb0f64df236644034ull},
    {"Stereo 8x 6L6, KT88 half-way", 0x1ebfeb3cf2298121ull},
    {"Stereo 8x KT77, EL84 half-way", 0xe5b1de33586ba0e0ull},
    {"Stereo 8x 6V6, sag, resonance, bias", 0xc19b5f61323ee7d6ull},
    {"Stereo 8x sag", 0x36ba6974bad1182bull},
    {"Stereo 8x overdrive, boost, low", 0x11399bc2099ae1bdull},
    {"Stereo 8x mode B, gain and tone", 0x3add2b386fd4f468ull},
    {"Stereo 8x clean, power amplifier knobs", 0xbdd54d47d0b5919dull},
    {"Stereo 8x models", 0x38975aa6a5746731ull},
    {"Stereo 8x eq and impedance off, cabinet filters, levels, gate", 0xcbbe1f1353faa10cull},
    {"Stereo 8x knobs, mode, valve, sag and overdrive change half-way", 0x72b7a3838123a8e2ull},
    {"Stereo 8x blocks of 32", 0xfc125d06d8a53db3ull},
    {"Stereo 8x blocks of 512", 0x16f5247739207821ull},
    {"Stereo 8x blocks of varying length", 0x06a5b4bfa1e0d385ull},
    {"Stereo 8x 44.1 kHz", 0xfe7d805bfea2d4e2ull},
};
// clang-format on

bool baselineRequested()
{
    const char* value = std::getenv("QUARNET_DISPATCH");
    return value != nullptr && std::strcmp(value, "baseline") == 0;
}

TEST(ProcessorOutputBits, EveryRoutingFactorAndSettingGivesTheReferenceHash)
{
    if (baselineRequested())
    {
        EXPECT_FALSE(Vantor::useX86_64_v3Kernels());
    }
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
                std::snprintf(row, sizeof(row), "    {\"%s\", 0x%016" PRIx64 "ull},\n", name.c_str(), actual);
                table += row;
                const auto reference = referenceHashes.find(name);
                if (reference == referenceHashes.end() || reference->second != actual)
                {
                    ++differences;
                    char found[40];
                    std::snprintf(found, sizeof(found), "0x%016" PRIx64, actual);
                    if (reference == referenceHashes.end())
                        ADD_FAILURE() << name << ": hash " << found << ", no reference";
                    else
                        ADD_FAILURE() << name << ": hash " << found << ", reference 0x" << std::hex
                                      << reference->second;
                }
            }
    if (differences > 0)
        std::printf("The hashes as this build gives them:\n%s", table.c_str());
}

} // namespace
