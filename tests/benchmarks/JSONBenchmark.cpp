// Cost of writing and reading JSON documents: a bank-sized document, and the
// hostile shapes (texts full of quotes, objects of many members) whose cost
// must grow linearly with their size. Run by hand:
//   build/tests/benchmarks/quarnet_benchmarks --benchmark_filter=JSON

#include "core/JSON.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

using namespace Vantor;

// A bank of 100 programs with 38 parameters and three metadata entries each.
Variant bankDocument()
{
    // The bank holds 100 program objects. Each has a Name, a Parameters array of 38 one-member
    // objects, and a Metadata object, giving 3800 parameter objects overall.
    Variant programs = Variant::createArray();
    for (int p = 0; p < 100; ++p)
    {
        Variant parameters = Variant::createArray();
        for (int i = 0; i < 38; ++i)
        {
            Variant parameter = Variant::createObject();
            // Each parameter's value is i / 38.0, a double from 0 up to 37/38.
            parameter.setMember(String(("Parameter " + std::to_string(i)).c_str()), Variant(i / 38.0));
            parameters.append(parameter);
        }
        Variant program = Variant::createObject();
        program.setMember(String("Name"), Variant(("Program " + std::to_string(p)).c_str()));
        program.setMember(String("Parameters"), parameters);
        Variant metadata = Variant::createObject();
        metadata.setMember(String("Routing"), Variant("Mono"));
        // The two path members are default-constructed Variants.
        metadata.setMember(String("Cab1IRPath"), Variant());
        metadata.setMember(String("Cab2IRPath"), Variant());
        program.setMember(String("Metadata"), metadata);
        programs.append(program);
    }
    Variant bank = Variant::createObject();
    bank.setMember(String("Name"), Variant("KELM AUDIO"));
    bank.setMember(String("Programs"), programs);
    return bank;
}

void JSONWriteBank(benchmark::State& state)
{
    // The document is built once outside the loop, so only toString is timed.
    const Variant bank = bankDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSON::toString(bank));
}
BENCHMARK(JSONWriteBank);

void JSONReadBank(benchmark::State& state)
{
    // The text is the writer's own output, produced once, so the read benchmark parses what the
    // write benchmark produces.
    const String text = JSON::toString(bankDocument());
    for (auto _ : state)
    {
        // A fresh Variant per iteration means each parse starts from an empty value rather than
        // from the previous result.
        Variant value;
        benchmark::DoNotOptimize(JSON::parse(text, value));
    }
    // Bytes per iteration are the text's byte length, so the report gives parse throughput.
    state.SetBytesProcessed(state.iterations() * text.byteLength());
}
BENCHMARK(JSONReadBank);

void JSONQuotedTextRoundTrip(benchmark::State& state)
{
    // The text is range(0) double quotes, each of which the JSON writer escapes, so the written
    // form is longer than the input.
    const std::string quotes(static_cast<size_t>(state.range(0)), '"');
    Variant document = Variant::createArray();
    document.append(Variant(quotes.c_str()));
    for (auto _ : state)
    {
        Variant back;
        // Each iteration times both writing and parsing back.
        benchmark::DoNotOptimize(JSON::parse(JSON::toString(document), back));
    }
    state.SetComplexityN(state.range(0));
}
// The sizes are 1024, 4096, 16384, 65536 and 262144. Complexity(oN) fits the timings against N
// linearly.
BENCHMARK(JSONQuotedTextRoundTrip)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

void JSONReadManyMembers(benchmark::State& state)
{
    std::string json = "{";
    // Every member is followed by a comma, including the last. For example, range 2 yields
    // {"k0":0,"k1":0,}.
    for (int i = 0; i < state.range(0); ++i)
        json += "\"k" + std::to_string(i) + "\":0,";
    json += "}";
    const String text(json.c_str());
    for (auto _ : state)
    {
        Variant value;
        // DoNotOptimize keeps parse's result whatever it returns, so the run times the parse
        // regardless of its outcome.
        benchmark::DoNotOptimize(JSON::parse(text, value));
    }
    state.SetComplexityN(state.range(0));
}
// The object sizes are 256, 1024, 4096, 16384 and 65536 members.
BENCHMARK(JSONReadManyMembers)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity(benchmark::oN);

} // namespace
