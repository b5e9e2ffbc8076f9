// Quarnet.lv2 driven through its ports as an LV2 host drives it, loaded with
// lilv (the LV2 host library JUCE carries): whatever a host puts on a control
// port (NaN, infinities, values far outside the range) never reaches a
// parameter as such, and a value in range reaches it exactly; a run of any
// length is split into pieces the plug-in was prepared for, without a sample
// read or written past the host's buffers and without an allocation; a host
// that connects ports it does not have, or leaves an input unconnected, or
// offers no features at all gets a working instance; a sample rate the
// processor cannot run at fails at instantiation.

#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"
#include "amp/ParameterTable.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace lv2_ports_test
{

using namespace processor_test;
using namespace lv2_test;

namespace
{

bool allFinite(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

double energyOf(const std::vector<float>& v, size_t from = 0)
{
    double e = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        e += static_cast<double>(v[i]) * v[i];
    return e;
}

} // namespace

TEST(LV2Ports, TheBundleDeclaresAControlPortPerHostParameterWithItsNameAndRange)
{
    const Bundle& bundle = Bundle::get();
    ASSERT_NE(bundle.plugin, nullptr);
    // The defaults are the values of the program a new user starts on.
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication table;
    ASSERT_EQ(std::string(table.findCurrentProgram()->getName().getBytes()), "American Clean");
    const auto& parameters = table.getParameters();
    ASSERT_EQ(parameters.size(), 38);
    ASSERT_EQ(lilv_plugin_get_num_ports(bundle.plugin), firstParameterPort + 38);
    // The fixed ports first: audio, then latency, free-wheeling and enabled.
    const char* const fixed[] = {"audio_in_1", "audio_in_2",   "audio_out_1", "audio_out_2",
                                 "latency",    "freeWheeling", "enabled"};
    for (uint32_t p = 0; p < firstParameterPort; ++p)
        EXPECT_EQ(bundle.port(fixed[p]), p) << fixed[p];
    // Then the 38 control ports in the parameters' order.
    for (int i = 0; i < 38; ++i)
    {
        SCOPED_TRACE(i);
        const LilvPort* port =
            lilv_plugin_get_port_by_index(bundle.plugin, firstParameterPort + static_cast<uint32_t>(i));
        ASSERT_NE(port, nullptr);
        LilvNode* name = lilv_port_get_name(bundle.plugin, port);
        EXPECT_EQ(std::string(lilv_node_as_string(name)), parameters[i]->getName(1024).toStdString());
        lilv_node_free(name);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(bundle.plugin, port, &def, &min, &max);
        ASSERT_TRUE(def != nullptr && min != nullptr && max != nullptr);
        EXPECT_EQ(lilv_node_as_float(min), 0.0f);
        EXPECT_EQ(lilv_node_as_float(max), 1.0f);
        EXPECT_EQ(lilv_node_as_float(def), parameters[i]->getValue());
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
    }
    clearBanksFolder();
}

// A released plug-in's version: hosts hide one of minor version 0 or odd.
TEST(LV2Ports, TheBundleDeclaresAnEvenNonZeroMinorVersion)
{
    const Bundle& bundle = Bundle::get();
    ASSERT_NE(bundle.plugin, nullptr);
    LilvNode* predicate = lilv_new_uri(bundle.world, LV2_CORE__minorVersion);
    LilvNodes* values = lilv_plugin_get_value(bundle.plugin, predicate);
    ASSERT_EQ(lilv_nodes_size(values), 1u);
    const int minor = lilv_node_as_int(lilv_nodes_get_first(values));
    EXPECT_GT(minor, 0);
    EXPECT_EQ(minor % 2, 0);
    lilv_nodes_free(values);
    lilv_node_free(predicate);
}

// Every choice parameter's port (switches, oversampling factor, valve type,
// models) is an enumeration, and every value a factory program holds for it
// is one of its scale points, named as the parameter names it: a host shows
// the choice's name, never a number between two (as Ardour showed "0.700"
// for "Cabinet Model" of "High Gain Lead").
TEST(LV2Ports, EveryChoiceTheFactoryProgramsHoldIsANamedPointOfAnEnumeration)
{
    const Bundle& bundle = Bundle::get();
    ASSERT_NE(bundle.plugin, nullptr);
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    ASSERT_EQ(bank.programs.getSize(), 11);
    const auto& parameters = processor.getParameters();
    LilvNode* enumeration = lilv_new_uri(bundle.world, LV2_CORE__enumeration);
    int choicePorts = 0;
    for (int i = 0; i < 38; ++i)
    {
        SCOPED_TRACE(parameter_table::hostParameters[i].name);
        const LilvPort* port =
            lilv_plugin_get_port_by_index(bundle.plugin, firstParameterPort + static_cast<uint32_t>(i));
        ASSERT_NE(port, nullptr);
        LilvScalePoints* points = lilv_port_get_scale_points(bundle.plugin, port);
        if (points == nullptr)
            continue;
        ++choicePorts;
        EXPECT_TRUE(lilv_port_has_property(bundle.plugin, port, enumeration));
        std::map<float, std::string> named;
        LILV_FOREACH (scale_points, it, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            named[lilv_node_as_float(lilv_scale_point_get_value(point))] =
                lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
        for (int p = 0; p < bank.programs.getSize(); ++p)
        {
            const float value = bank.programs[p]->parameters[i]->value.load();
            const auto point = named.find(value);
            const Vantor::String& program = bank.programs[p]->name;
            if (point == named.end())
                ADD_FAILURE() << program.getBytes() << " holds " << value << ", no scale point";
            else
                EXPECT_EQ(point->second, parameters[i]->getText(value, 1024).toStdString()) << program.getBytes();
        }
    }
    lilv_node_free(enumeration);
    EXPECT_EQ(choicePorts, 15);
    clearBanksFolder();
}

// The licence, as linters and package tools read it from the plug-in's
// description: the project's (GPL 3, see LICENSE).
TEST(LV2Ports, TheBundleDeclaresTheLicence)
{
    const Bundle& bundle = Bundle::get();
    ASSERT_NE(bundle.plugin, nullptr);
    LilvNode* predicate = lilv_new_uri(bundle.world, "http://usefulinc.com/ns/doap#license");
    LilvNodes* values = lilv_plugin_get_value(bundle.plugin, predicate);
    ASSERT_EQ(lilv_nodes_size(values), 1u);
    const LilvNode* licence = lilv_nodes_get_first(values);
    EXPECT_TRUE(lilv_node_is_uri(licence));
    // GPL 3 on JUCE 7, AGPL 3 on JUCE 8 (whose modules are AGPL 3).
    EXPECT_STREQ(lilv_node_as_uri(licence), JUCE_MAJOR_VERSION < 8 ? "http://spdx.org/licenses/GPL-3.0-only"
                                                                    : "http://spdx.org/licenses/AGPL-3.0-only");
    lilv_nodes_free(values);
    lilv_node_free(predicate);
}

// What a host writes on the "Poweramp Input Gain" port, each step run once,
// and what the plug-in's program then holds: a finite value limited to the
// range, exactly (no 0.01 step); anything not finite leaves the last value.
TEST(LV2Ports, ControlValuesReachTheParameterExactlyWithinRangeAndNeverWhenNotFinite)
{
    clearBanksFolder();
    Instance instance(512, 512);
    ASSERT_TRUE(instance);
    struct Step
    {
        float port;
        const char* held;
    };
    // (The state block writes zero as "0", and tiny values in exponent form.)
    const Step steps[] = {
        {0.5f, "0.500000"},    {notANumber, "0.500000"},  {infinity, "0.500000"}, {-infinity, "0.500000"},
        {0.4375f, "0.437500"}, {-notANumber, "0.437500"}, {1e30f, "1.000000"},    {-1e30f, "0"},
        {1.25f, "1.000000"},   {0.6789f, "0.678900"},     {-0.5f, "0"},           {1e-40f, "9.999946e-41"},
        {0.833f, "0.833000"}};
    std::mt19937 generator(1);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "port value " << step.port);
        instance.control("poweramp_input_gain") = step.port;
        ASSERT_TRUE(allFinite(instance.run(512, generator)));
        EXPECT_EQ(instance.stored("Poweramp Input Gain"), step.held);
    }
}

// Every port at once, after a while of noise: the sound stays finite and the
// program holds values in range.
TEST(LV2Ports, EveryControlPortAtHostileValuesKeepsTheOutputFinite)
{
    clearBanksFolder();
    Instance instance(512, 512);
    ASSERT_TRUE(instance);
    std::mt19937 generator(2);
    for (int i = 0; i < warmUp / 512 + 1; ++i)
        instance.run(512, generator);
    for (const float value : {notANumber, infinity, -infinity, 1e30f, -1e30f, 3.0f, -3.0f})
    {
        SCOPED_TRACE(testing::Message() << "every port at " << value);
        for (int p = 0; p < 38; ++p)
            instance.parameterPort(p) = value;
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(allFinite(instance.run(512, generator)));
        const juce::MemoryBlock state = instance.state();
        for (const auto& parameter : parameter_table::hostParameters)
        {
            const std::string held = quarnet_test::valueInState(state, parameter.name);
            ASSERT_NE(held.find_first_of("0123456789"), std::string::npos) << parameter.name << ": " << held;
            EXPECT_GE(std::stod(held), 0.0) << parameter.name;
            EXPECT_LE(std::stod(held), 1.0) << parameter.name;
        }
    }
}

// Runs longer than the host's maximum block and than the length the plug-in
// takes when the host names none (4096), without the plug-in touching a
// sample past the host's buffers: the output is that of the same input in
// runs no longer than the maximum, sample for sample.
TEST(LV2Ports, RunsOfAnyLengthAreSplitWithinTheHostsBuffers)
{
    struct Case
    {
        int maxBlock; // 0: the host names none
        std::vector<int> runs;
    };
    const Case cases[] = {
        {256, {1, 255, 256, 257, 1000, 4096, 20000}}, {0, {4095, 4096, 4097, 10000, 9000}}, {1, {3, 1, 700, 13000}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "maximum block " << c.maxBlock);
        int total = 0;
        for (int n : c.runs)
            total += n;
        clearBanksFolder();
        Instance longRuns(total, c.maxBlock);
        const int maxBlock = c.maxBlock > 0 ? c.maxBlock : 4096;
        Instance shortRuns(maxBlock, maxBlock);
        ASSERT_TRUE(longRuns);
        ASSERT_TRUE(shortRuns);
        std::mt19937 a(3), b(3);
        std::vector<float> expected, out;
        for (int n : c.runs)
        {
            const std::vector<float> piece = longRuns.run(n, a);
            out.insert(out.end(), piece.begin(), piece.end());
            for (int done = 0; done < n; done += maxBlock)
            {
                const std::vector<float> part = shortRuns.run(std::min(maxBlock, n - done), b);
                expected.insert(expected.end(), part.begin(), part.end());
            }
        }
        EXPECT_TRUE(longRuns.guardsKept());
        EXPECT_TRUE(shortRuns.guardsKept());
        ASSERT_EQ(out.size(), expected.size());
        EXPECT_TRUE(bitEqual(out.data(), expected.data(), static_cast<int>(out.size())));
        EXPECT_GT(energyOf(out, warmUp), 0.0);
    }
}

// The host's automation path on the audio thread: every port changed at
// every run, runs split into pieces, and nothing allocated.
#ifdef QUARNET_COUNTS_ALLOCATIONS
TEST(LV2Ports, TheRunCallbackAllocatesNothing)
{
    clearBanksFolder();
    Instance instance(2048, 512);
    ASSERT_TRUE(instance);
    std::mt19937 generator(4);
    for (int i = 0; i < 4; ++i)
        instance.run(2048, generator);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> values(38 * 40);
    for (float& v : values)
        v = u(generator);
    quarnet_test::AllocationCounter counter;
    for (int run = 0; run < 40; ++run)
    {
        for (int p = 0; p < 38; ++p)
            instance.parameterPort(p) = p == 23 ? 0.5f : values[static_cast<size_t>(run * 38 + p)];
        // In pieces of 512: the control ports go with the first.
        lilv_instance_run(instance.get(), run % 2 == 0 ? 2048u : 300u);
    }
    EXPECT_EQ(counter.count(), 0);
}
#endif

// Ports connected wrongly, as a faulty host might: an index the plug-in does
// not have is ignored, and an audio input left unconnected reads silence.
TEST(LV2Ports, AnUnknownPortIsIgnoredAndAnUnconnectedInputReadsSilence)
{
    clearBanksFolder();
    Instance instance(512, 512);
    ASSERT_TRUE(instance);
    float spare = 0.0f;
    for (const uint32_t port : {45u, 46u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        lilv_instance_connect_port(instance.get(), port, &spare);
    lilv_instance_connect_port(instance.get(), Instance::audioPort(0), nullptr);
    lilv_instance_connect_port(instance.get(), Instance::audioPort(1), nullptr);
    lilv_instance_connect_port(instance.get(), Instance::audioPort(3), nullptr);
    std::mt19937 generator(5);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(allFinite(instance.run(512, generator)));
    EXPECT_TRUE(instance.guardsKept());
}

// A host that offers nothing (no URID map, no options, no bounded block
// length) gets an instance that runs, splits long runs and takes its control
// ports: it sounds as one in a host that offers them all, sample for sample;
// whether lilv hands it an empty list or the host passes no list at all.
TEST(LV2Ports, AHostThatOffersNoFeaturesGetsAWorkingInstance)
{
    clearBanksFolder();
    Instance bare(30000, 0, false);
    Instance full(30000, 4096);
    ASSERT_TRUE(bare);
    ASSERT_TRUE(full);
    std::mt19937 a(6), b(6);
    bare.control("poweramp_input_gain") = full.control("poweramp_input_gain") = 0.4375f;
    bare.control("output_level") = full.control("output_level") = 0.7f;
    const std::vector<float> out = bare.run(30000, a);
    const std::vector<float> expected = full.run(30000, b);
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(energyOf(out, warmUp), 0.0);
    EXPECT_TRUE(bare.guardsKept());
    EXPECT_TRUE(bitEqual(out.data(), expected.data(), 30000));

    // No list at all: straight through the plug-in's descriptor.
    const LV2_Descriptor* descriptor = lilv_instance_get_descriptor(full.get());
    LV2_Handle handle = descriptor->instantiate(descriptor, rate, QUARNET_LV2_BUNDLE "/", nullptr);
    ASSERT_NE(handle, nullptr);
    const uint32_t ports = lilv_plugin_get_num_ports(Bundle::get().plugin);
    std::vector<float> controls(ports);
    lilv_plugin_get_port_ranges_float(Bundle::get().plugin, nullptr, nullptr, controls.data());
    controls[Bundle::get().port("poweramp_input_gain")] = 0.4375f;
    controls[Bundle::get().port("output_level")] = 0.7f;
    std::vector<float> audio[4];
    for (uint32_t p = 0; p < ports; ++p)
        descriptor->connect_port(handle, p, &controls[p]);
    for (int c = 0; c < 4; ++c)
    {
        audio[c].assign(30000, 0.0f);
        if (c < 2)
            std::copy(full.lastInput().begin(), full.lastInput().begin() + 30000, audio[c].begin());
        descriptor->connect_port(handle, Instance::audioPort(c), audio[c].data());
    }
    descriptor->activate(handle);
    descriptor->run(handle, 30000);
    descriptor->deactivate(handle);
    descriptor->cleanup(handle);
    EXPECT_TRUE(bitEqual(audio[2].data(), expected.data(), 30000));
}

// Rates the processor cannot be prepared for fail at instantiation.
TEST(LV2Ports, ARateTheProcessorCannotRunAtFailsAtInstantiation)
{
    clearBanksFolder();
    for (const double r : {0.0, -48000.0, static_cast<double>(notANumber), static_cast<double>(infinity)})
    {
        SCOPED_TRACE(r);
        EXPECT_FALSE(Instance(512, 512, true, r));
    }
    EXPECT_TRUE(Instance(512, 512, true, 44100.0));
}

} // namespace lv2_ports_test
