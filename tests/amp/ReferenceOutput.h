#pragma once

// The amplifier chains' output on every factory program at every
// oversampling factor, kept as reference outputs that later builds are held
// to: speed work may change the sound only by what no one hears, at most
// -60 dB relative to the reference's RMS.
//
// A case is one program of the factory bank at one factor with the program's
// own routing ("Mono": one chain; "Mono/Stereo": one chain's two outputs),
// its input level applied to the signal, its chain parameters set as the
// plug-in sets them, 48 kHz, in blocks of one size (1, 32, 128 or 512: a
// short-block path or state kept between calls may go wrong at one size
// alone), half a second of a strummed chord after the chains settled on silence. A
// reference file holds a program's output at a factor as little-endian
// float32, channels one after the other; the cases of every block size share
// it: the chains the references were rendered with gave the same output to
// the bit at every block size.
//
// JUCE-free, so that the same rendering runs in the amplifier tests, in the
// render program the tests run under an emulated CPU and in a build with
// link-time optimisation (tools/render/RenderReferenceOutput.cpp).

#include "amp/chain/Rova.h"
#include "core/JSON.h"
#include "support/PluckedString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace reference_output
{

constexpr double rate = 48000.0;
// The block sizes of the cases; 128 alone where the rendering runs under an
// emulated CPU, a hundred times slower.
constexpr int blockSizes[] = {1, 32, 128, 512};
constexpr int emulatedBlockSize = 128;
constexpr double seconds = 0.5;
// The bound every case is held to, in dB relative to the reference's RMS: the
// difference's RMS over the whole output, and its largest sample once the
// chord has rung for a while (after `settled` seconds).
constexpr double boundDb = -60.0;
constexpr double settled = 0.3;

struct FactoryProgram
{
    std::string name;
    std::vector<float> parameters; // the host's 38, in its order
    bool monoToStereo = false;
};

struct Case
{
    FactoryProgram program;
    int factor;
    int block;

    // The reference file's name: the program's name in lower case, letters
    // and digits only, and the factor.
    std::string fileName() const
    {
        std::string file;
        for (char c : program.name)
            if (std::isalnum(static_cast<unsigned char>(c)))
                file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            else if (!file.empty() && file.back() != '-')
                file += '-';
        return file + "-" + std::to_string(factor) + "x.f32";
    }

    std::string title() const
    {
        return program.name + " " + std::to_string(factor) + "x, block " + std::to_string(block);
    }
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The programs of a bank document; empty when it can't be read.
inline std::vector<FactoryProgram> readBank(const std::string& path)
{
    const std::string text = readFile(path);
    Vantor::Variant bank;
    std::vector<FactoryProgram> programs;
    if (!Vantor::JSON::parse(Vantor::String(text.data(), static_cast<std::int64_t>(text.size())), bank).success)
        return programs;
    const Vantor::Variant& list = bank.getMember("Programs");
    for (int p = 0; p < list.getSize(); ++p)
    {
        const Vantor::Variant& entry = list.getElement(p);
        FactoryProgram program;
        const Vantor::String& name = entry.getMember("Name").getString();
        program.name.assign(name.getBytes(), static_cast<size_t>(name.byteLength()));
        const Vantor::Variant& parameters = entry.getMember("Parameters");
        for (int i = 0; i < parameters.getSize(); ++i)
        {
            const Vantor::Variant& value = (*parameters.getElement(i).getObject())[0].value;
            program.parameters.push_back(static_cast<float>(value.isInt() ? value.getInt() : value.getDouble()));
        }
        program.monoToStereo = entry.getMember("Metadata").getMember("Routing").getString() == Vantor::String("Mono/Stereo");
        programs.push_back(program);
    }
    return programs;
}

// Every program of the bank at 2x, 4x and 8x, in blocks of each size given.
inline std::vector<Case> casesOf(const std::string& bankPath, const std::vector<int>& blocks)
{
    std::vector<Case> cases;
    for (int block : blocks)
        for (const FactoryProgram& program : readBank(bankPath))
            for (int factor : {2, 4, 8})
                cases.push_back({program, factor, block});
    return cases;
}

// The case's output, its channels one after the other.
inline std::vector<float> render(const Case& c)
{
    std::vector<float> signal = quarnet_test::strummedChord(rate, -6.0);
    signal.resize(static_cast<size_t>(rate * seconds));
    // The plug-in's input level: -12 dB at 0, unity at 0.5, +12 dB at 1.
    const float inputGain = std::pow(10.0f, (24.0f * c.program.parameters[0] - 12.0f) * 0.05f);
    for (float& x : signal)
        x *= inputGain;

    auto chain = std::make_unique<Vantor::Rova>("Kelm Audio ROVA", static_cast<float>(rate));
    // The host's parameters 2..36 are the chain's one place lower; 23 is the
    // oversampling factor.
    for (int i = 2; i <= 36; ++i)
    {
        const float value = i == 23 ? (c.factor == 2 ? 0.0f : (c.factor == 4 ? 0.5f : 1.0f)) : c.program.parameters[i];
        chain->setParameter(i - 1, value);
    }
    const int block = c.block;
    chain->setSampleRate(static_cast<float>(rate));
    chain->setBlockSize(block);

    const int channels = c.program.monoToStereo ? 2 : 1;
    std::vector<float> in(static_cast<size_t>(block)), left(in.size()), right(in.size());
    // The chains over `length` samples of the input (null: silence) in blocks
    // of the case's size, the output from `out` on (null: dropped).
    const auto run = [&](const float* input, size_t length, float* out, size_t outLength)
    {
        for (size_t offset = 0; offset < length; offset += static_cast<size_t>(block))
        {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), length - offset));
            if (input)
                std::copy(input + offset, input + offset + static_cast<size_t>(n), in.begin());
            else
                std::fill(in.begin(), in.end(), 0.0f);
            if (channels == 2)
                chain->processMonoToStereo(in.data(), left.data(), right.data(), n);
            else
                chain->process(in.data(), left.data(), n);
            if (!out)
                continue;
            std::copy(left.begin(), left.begin() + n, out + offset);
            if (channels == 2)
                std::copy(right.begin(), right.begin() + n, out + outLength + offset);
        }
    };
    // The settling the plug-in runs before its first block (a quarter second,
    // rounded up to blocks of 128), the same length at every block size, so
    // that every size starts the chord from the same state.
    run(nullptr, static_cast<size_t>((static_cast<int>(rate * 0.25) / 128 + 1) * 128), nullptr, 0);
    const size_t length = signal.size();
    std::vector<float> out(length * static_cast<size_t>(channels));
    run(signal.data(), length, out.data(), length);
    return out;
}

// The samples of a reference file (empty when there is none).
inline std::vector<float> readReference(const std::string& path)
{
    const std::string bytes = readFile(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(samples.size() * sizeof(float)),
              reinterpret_cast<char*>(samples.data()));
    return samples;
}

inline bool writeReference(const std::string& path, const std::vector<float>& samples)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return static_cast<bool>(out);
}

// How far an output is from its reference, in dB relative to the reference's
// RMS: the difference's RMS over the whole output, and its largest sample
// after the first `settled` seconds of each channel. +inf for outputs of
// different lengths or a difference that is no number.
struct Difference
{
    double rmsDb = HUGE_VAL;
    double peakDb = HUGE_VAL;

    bool withinBound() const { return rmsDb <= boundDb && peakDb <= boundDb; }
};

inline Difference differenceOf(const std::vector<float>& output, const std::vector<float>& reference)
{
    const size_t channelLength = static_cast<size_t>(rate * seconds);
    if (output.size() != reference.size() || reference.empty() || reference.size() % channelLength != 0)
        return {};
    const size_t from = static_cast<size_t>(rate * settled);
    double difference = 0.0, signal = 0.0, peak = 0.0;
    for (size_t i = 0; i < output.size(); ++i)
    {
        const double d = static_cast<double>(output[i]) - static_cast<double>(reference[i]);
        difference += d * d;
        signal += static_cast<double>(reference[i]) * reference[i];
        // std::max passes over a NaN; the check of the sum below does not.
        if (i % channelLength >= from)
            peak = std::max(peak, std::fabs(d));
    }
    if (!std::isfinite(difference) || !(signal > 0.0))
        return {};
    const auto db = [](double power) { return power == 0.0 ? -HUGE_VAL : 10.0 * std::log10(power); };
    const double meanSquare = signal / static_cast<double>(reference.size());
    return {db(difference / signal), db(peak * peak / meanSquare)};
}

struct Comparison
{
    std::string title;
    Difference difference; // +inf where the reference is missing
};

// Every case of the bank in blocks of each size given, rendered and compared
// with its file in the folder.
inline std::vector<Comparison> compareWithReferences(const std::string& bankPath, const std::string& folder,
                                                     const std::vector<int>& blocks)
{
    std::vector<Comparison> results;
    for (const Case& c : casesOf(bankPath, blocks))
        results.push_back({c.title(), differenceOf(render(c), readReference(folder + "/" + c.fileName()))});
    return results;
}

} // namespace reference_output
