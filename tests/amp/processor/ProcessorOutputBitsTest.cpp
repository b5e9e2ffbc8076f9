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
    playSilenceToSettle(*processor, settings.rate, largest);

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
    {"Mono 2x default", 0x49152c7af89ece21ull},
    {"Mono 2x 6L6, KT88 half-way", 0x33dabdcee6b8313dull},
    {"Mono 2x KT77, EL84 half-way", 0x9f6110b9346ebd25ull},
    {"Mono 2x 6V6, sag, resonance, bias", 0xe3072aeeec2109a1ull},
    {"Mono 2x sag", 0x3a49ea6e9291aa31ull},
    {"Mono 2x overdrive, boost, low", 0x4e3983a2a1142fd1ull},
    {"Mono 2x mode B, gain and tone", 0xd121346a47349bb1ull},
    {"Mono 2x clean, power amplifier knobs", 0xa0cff42a6101d58dull},
    {"Mono 2x models", 0xa91895b5acefd0edull},
    {"Mono 2x eq and impedance off, cabinet filters, levels, gate", 0xfeed1d22b7bf29bdull},
    {"Mono 2x knobs, mode, valve, sag and overdrive change half-way", 0x9709abe26f93b7b9ull},
    {"Mono 2x blocks of 32", 0x5b45dc45a3e05c95ull},
    {"Mono 2x blocks of 512", 0x80cacedd911f5075ull},
    {"Mono 2x blocks of varying length", 0x5ab8e6717b1e8641ull},
    {"Mono 2x 44.1 kHz", 0xe94e6877b62ea9d1ull},
    {"Mono 4x default", 0x87a84aed90fc80e5ull},
    {"Mono 4x 6L6, KT88 half-way", 0xfc3295dbe5d247e5ull},
    {"Mono 4x KT77, EL84 half-way", 0x5c31b14ec3c70c99ull},
    {"Mono 4x 6V6, sag, resonance, bias", 0x0ed3d5934a409c45ull},
    {"Mono 4x sag", 0x2c9a06734ce4018dull},
    {"Mono 4x overdrive, boost, low", 0x145d0e6b955df34dull},
    {"Mono 4x mode B, gain and tone", 0x28b9ce4b3facb449ull},
    {"Mono 4x clean, power amplifier knobs", 0x03c9c3e2b4bd036dull},
    {"Mono 4x models", 0x295e203cf1c2ba15ull},
    {"Mono 4x eq and impedance off, cabinet filters, levels, gate", 0xd084701790118685ull},
    {"Mono 4x knobs, mode, valve, sag and overdrive change half-way", 0x186a13e9b188e30dull},
    {"Mono 4x blocks of 32", 0x9f91b3d2509a3501ull},
    {"Mono 4x blocks of 512", 0x1f38e2cd1eebe821ull},
    {"Mono 4x blocks of varying length", 0x5e626b708bbb340dull},
    {"Mono 4x 44.1 kHz", 0x084b871d728cf9e5ull},
    {"Mono 8x default", 0x131a29adcb2e390dull},
    {"Mono 8x 6L6, KT88 half-way", 0x1eb3bbd3fde91dd5ull},
    {"Mono 8x KT77, EL84 half-way", 0xf4a5140c47577ffdull},
    {"Mono 8x 6V6, sag, resonance, bias", 0x8bd0de81532f8569ull},
    {"Mono 8x sag", 0xed6ab16c4935be95ull},
    {"Mono 8x overdrive, boost, low", 0xece59850774dcb39ull},
    {"Mono 8x mode B, gain and tone", 0x6e87733f1c10ddddull},
    {"Mono 8x clean, power amplifier knobs", 0x0a3799592f542f49ull},
    {"Mono 8x models", 0x50d843c7fdd55649ull},
    {"Mono 8x eq and impedance off, cabinet filters, levels, gate", 0x414648a26bf72c7dull},
    {"Mono 8x knobs, mode, valve, sag and overdrive change half-way", 0x9a037dedc2cdab2dull},
    {"Mono 8x blocks of 32", 0xe956c6d6f7ed3ec9ull},
    {"Mono 8x blocks of 512", 0xc18343b7157a5c61ull},
    {"Mono 8x blocks of varying length", 0x28e9931ed6d6ca05ull},
    {"Mono 8x 44.1 kHz", 0x01f3b280378dc221ull},
    {"Mono/Stereo 2x default", 0xa290c398f00e9d1eull},
    {"Mono/Stereo 2x 6L6, KT88 half-way", 0x4f10e50d0f110793ull},
    {"Mono/Stereo 2x KT77, EL84 half-way", 0x555a0d26d28e53ffull},
    {"Mono/Stereo 2x 6V6, sag, resonance, bias", 0xae1a318b1aec5075ull},
    {"Mono/Stereo 2x sag", 0x08b8a393c9d7ae7aull},
    {"Mono/Stereo 2x overdrive, boost, low", 0xfe4521eeb2b29690ull},
    {"Mono/Stereo 2x mode B, gain and tone", 0xa4b4187afe7a3272ull},
    {"Mono/Stereo 2x clean, power amplifier knobs", 0x7e44e29c1da28209ull},
    {"Mono/Stereo 2x models", 0x78968ebd101c48a2ull},
    {"Mono/Stereo 2x eq and impedance off, cabinet filters, levels, gate", 0x3da7ede5106e1fbcull},
    {"Mono/Stereo 2x knobs, mode, valve, sag and overdrive change half-way", 0x5d0c38b555721cf8ull},
    {"Mono/Stereo 2x blocks of 32", 0xfeac8156923ab27eull},
    {"Mono/Stereo 2x blocks of 512", 0xf25a66926f69eee2ull},
    {"Mono/Stereo 2x blocks of varying length", 0xb4cdcb918cf97cbeull},
    {"Mono/Stereo 2x 44.1 kHz", 0x0b9190f44f5c8678ull},
    {"Mono/Stereo 4x default", 0x8494d9868c3fa27bull},
    {"Mono/Stereo 4x 6L6, KT88 half-way", 0x598c913dc704d13dull},
    {"Mono/Stereo 4x KT77, EL84 half-way", 0xf5a5f11b757f5c77ull},
    {"Mono/Stereo 4x 6V6, sag, resonance, bias", 0xb9dafcbf611c5900ull},
    {"Mono/Stereo 4x sag", 0xd4cffcf928029e65ull},
    {"Mono/Stereo 4x overdrive, boost, low", 0xf5b02a239382687dull},
    {"Mono/Stereo 4x mode B, gain and tone", 0x8f9250e43bf6421full},
    {"Mono/Stereo 4x clean, power amplifier knobs", 0xb2e11414069bdf06ull},
    {"Mono/Stereo 4x models", 0x587a83a26222c943ull},
    {"Mono/Stereo 4x eq and impedance off, cabinet filters, levels, gate", 0xd9b3c5c626b0d6a8ull},
    {"Mono/Stereo 4x knobs, mode, valve, sag and overdrive change half-way", 0x2553e060a62db8cbull},
    {"Mono/Stereo 4x blocks of 32", 0xfb725f8f58b89a3bull},
    {"Mono/Stereo 4x blocks of 512", 0xb4d52c2a5fdb2cf3ull},
    {"Mono/Stereo 4x blocks of varying length", 0x5ca16498c2d1f20bull},
    {"Mono/Stereo 4x 44.1 kHz", 0x54e05db2eff68b1bull},
    {"Mono/Stereo 8x default", 0x5ab875b71ec2665dull},
    {"Mono/Stereo 8x 6L6, KT88 half-way", 0xad6a21194bcc57e1ull},
    {"Mono/Stereo 8x KT77, EL84 half-way", 0xf34256773b8ff322ull},
    {"Mono/Stereo 8x 6V6, sag, resonance, bias", 0xf00f84e95675fd1aull},
    {"Mono/Stereo 8x sag", 0x98db655cf02b7c22ull},
    {"Mono/Stereo 8x overdrive, boost, low", 0xe37034ce64e7fefaull},
    {"Mono/Stereo 8x mode B, gain and tone", 0xeffa0808b4af5620ull},
    {"Mono/Stereo 8x clean, power amplifier knobs", 0xafc59bfe7b527ea6ull},
    {"Mono/Stereo 8x models", 0xe19b36da192b1045ull},
    {"Mono/Stereo 8x eq and impedance off, cabinet filters, levels, gate", 0xd616da9e6879d536ull},
    {"Mono/Stereo 8x knobs, mode, valve, sag and overdrive change half-way", 0x7cf7359b57f64300ull},
    {"Mono/Stereo 8x blocks of 32", 0x76dbed0a5c05d019ull},
    {"Mono/Stereo 8x blocks of 512", 0x54def42f1d5d30e1ull},
    {"Mono/Stereo 8x blocks of varying length", 0x8a2859be36ad6581ull},
    {"Mono/Stereo 8x 44.1 kHz", 0x88eed124c28ac93dull},
    {"Stereo 2x default", 0x6dd34128e93e9cb8ull},
    {"Stereo 2x 6L6, KT88 half-way", 0x53825b79f41b406dull},
    {"Stereo 2x KT77, EL84 half-way", 0x7bc3279039394d6eull},
    {"Stereo 2x 6V6, sag, resonance, bias", 0x7eb8c993da54d05eull},
    {"Stereo 2x sag", 0x4175da237f1b4dc0ull},
    {"Stereo 2x overdrive, boost, low", 0x680b9dc883dc84b7ull},
    {"Stereo 2x mode B, gain and tone", 0xf9dd5dec1b6d0390ull},
    {"Stereo 2x clean, power amplifier knobs", 0xfdbf38cf04a263b8ull},
    {"Stereo 2x models", 0xcd49c66017e9856full},
    {"Stereo 2x eq and impedance off, cabinet filters, levels, gate", 0x60cb0bc2217d355eull},
    {"Stereo 2x knobs, mode, valve, sag and overdrive change half-way", 0xc1cef3ef702be1edull},
    {"Stereo 2x blocks of 32", 0x465dee31473a49e4ull},
    {"Stereo 2x blocks of 512", 0x9ad6eacc9e98dbacull},
    {"Stereo 2x blocks of varying length", 0x4ea248fc440dc76cull},
    {"Stereo 2x 44.1 kHz", 0x65f521bd8b938a04ull},
    {"Stereo 4x default", 0xe6f32f073d8b0abcull},
    {"Stereo 4x 6L6, KT88 half-way", 0x085be33aab61fc6full},
    {"Stereo 4x KT77, EL84 half-way", 0x5a5090a4bb133f9bull},
    {"Stereo 4x 6V6, sag, resonance, bias", 0x8954f304a6088a90ull},
    {"Stereo 4x sag", 0xb63b39862eb62598ull},
    {"Stereo 4x overdrive, boost, low", 0x7ac7697f68c45861ull},
    {"Stereo 4x mode B, gain and tone", 0x340fd7a64288d048ull},
    {"Stereo 4x clean, power amplifier knobs", 0xc4e79315964854b8ull},
    {"Stereo 4x models", 0x55a5925e40d7a509ull},
    {"Stereo 4x eq and impedance off, cabinet filters, levels, gate", 0x108c86a64f0af77eull},
    {"Stereo 4x knobs, mode, valve, sag and overdrive change half-way", 0x0fd4878b0c75f2f6ull},
    {"Stereo 4x blocks of 32", 0xdc0fb2262098a74cull},
    {"Stereo 4x blocks of 512", 0x896d8e8df42c7524ull},
    {"Stereo 4x blocks of varying length", 0x355d8fbb12dbcea0ull},
    {"Stereo 4x 44.1 kHz", 0x7cb1d6ddcb3a865dull},
    {"Stereo 8x default", 0x9075126a5f53b449ull},
    {"Stereo 8x 6L6, KT88 half-way", 0x17c47ef6f18e4ea9ull},
    {"Stereo 8x KT77, EL84 half-way", 0x8e1f1a15c4344becull},
    {"Stereo 8x 6V6, sag, resonance, bias", 0x107a5c49f5f61585ull},
    {"Stereo 8x sag", 0xa7ac848f035d1cc4ull},
    {"Stereo 8x overdrive, boost, low", 0x78e3f1ca9fa35b8dull},
    {"Stereo 8x mode B, gain and tone", 0x6e48ffeebca89986ull},
    {"Stereo 8x clean, power amplifier knobs", 0x927d71c5125298a5ull},
    {"Stereo 8x models", 0xfe7d52c07d8ef0d0ull},
    {"Stereo 8x eq and impedance off, cabinet filters, levels, gate", 0x3a40e3615c04b50aull},
    {"Stereo 8x knobs, mode, valve, sag and overdrive change half-way", 0x5495dc4df8d0caefull},
    {"Stereo 8x blocks of 32", 0xe562692e8198c021ull},
    {"Stereo 8x blocks of 512", 0x374e2f3f3e0c911dull},
    {"Stereo 8x blocks of varying length", 0x54372394ab4dd7a1ull},
    {"Stereo 8x 44.1 kHz", 0x2fb8079e8d03df39ull},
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
