/*
 * Exercises the sample-buffer helpers (aligned allocation, precision conversion, gain,
 * pointer-array resizing) and SpecializedAudioProcessor<T>. Its kernels compute in one sample type
 * T, while entry points taking the other type U go through adapters that convert the data into
 * scratch buffers, run the kernel chosen for the current status, override mode or channel mode,
 * and convert the results back. setBlockSize must come before U-typed calls produce anything but
 * silence: it grows the scratch to a power of two and sets the piece length the adapters use.
 * Typed tests run each case with T as float and as double. The last section checks that
 * ProgrammableSpecializedAudioProcessor lets a parameter hook switch the status seen by both
 * precisions.
 */
#include "framework/SpecializedAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

using Vantor::AudioProcessor;
using Vantor::SpecializedAudioProcessor;

namespace
{

// ---------------------------------------------------------------------------
// Buffer routines

TEST(BufferRoutines, AllocateAlignedBufferZeroesAlignsAndReplaces)
{
    float* buffer = nullptr;
    // Five floats, all zero, on a 16-byte boundary, written through the pointer argument.
    Vantor::allocateAlignedBuffer(&buffer, 5);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 16, 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buffer[i], 0.0f);
    buffer[4] = 3.0f;

    double* wide = nullptr;
    Vantor::allocateAlignedBuffer(&wide, 3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 16, 0u);
    Vantor::allocateAlignedBuffer(&wide, 0); // frees and stores null
    EXPECT_EQ(wide, nullptr);

    Vantor::allocateAlignedBuffer(&buffer, 9); // the old buffer is freed (LeakSanitizer)
    // The new buffer is zeroed again; the 3.0 written at index 4 is not carried over.
    EXPECT_EQ(buffer[4], 0.0f);
    // A negative count behaves like 0: the buffer is freed and the pointer set to null.
    Vantor::allocateAlignedBuffer(&buffer, -1);
    EXPECT_EQ(buffer, nullptr);
}

TEST(BufferRoutines, ConversionsRoundAndWiden)
{
    // 16777217 is 2^24 + 1, which float cannot hold exactly, and 1.0e-50 is below float's range;
    // the results must match a plain static_cast in each case.
    const double source[] = {1.0 / 3.0, -2.5, 1.0e-50, 16777217.0};
    float narrow[4];
    Vantor::convertToFloat(narrow, source, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(narrow[i], static_cast<float>(source[i]));
    double wide[4] = {9, 9, 9, 9};
    // Only 3 samples are widened, so wide[3] keeps its 9.
    Vantor::convertToDouble(wide, narrow, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wide[i], static_cast<double>(narrow[i]));
    EXPECT_EQ(wide[3], 9.0);

    // Long enough for the blocked path and a tail; nothing past n is written.
    std::vector<double> longSource(21), longWide(22, 9.0);
    std::vector<float> longNarrow(22, 9.0f);
    for (int i = 0; i < 21; ++i)
        longSource[i] = 0.1 * i - 1.0 / 7.0;
    Vantor::convertToFloat(longNarrow.data(), longSource.data(), 21);
    Vantor::convertToDouble(longWide.data(), longNarrow.data(), 21);
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_EQ(longNarrow[i], static_cast<float>(longSource[i])) << i;
        EXPECT_EQ(longWide[i], static_cast<double>(longNarrow[i])) << i;
    }
    EXPECT_EQ(longNarrow[21], 9.0f);
    EXPECT_EQ(longWide[21], 9.0);
}

TEST(BufferRoutines, ApplyGainScalesExactlyNSamples)
{
    std::vector<float> buffer(40, 2.0f);
    // Zero and negative counts leave the buffer untouched.
    Vantor::applyGain(0.5f, buffer.data(), 0);
    Vantor::applyGain(0.5f, buffer.data(), -3);
    EXPECT_EQ(buffer, std::vector<float>(40, 2.0f));
    // 2.0 * 0.25 = 0.5 for the first 17 samples; the next call gives 0.5 * 3 = 1.5 below 17, 2 * 3
    // = 6 up to index 34, and 2.0 beyond.
    Vantor::applyGain(0.25f, buffer.data(), 17);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(buffer[i], i < 17 ? 0.5f : 2.0f) << i;
    Vantor::applyGain(3.0f, buffer.data(), 35);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(buffer[i], i < 17 ? 1.5f : (i < 35 ? 6.0f : 2.0f)) << i;
}

TEST(BufferRoutines, ResizePointerArrayKeepsAndZeroes)
{
    float** array = nullptr;
    // Growing from 0 to 2 allocates a zeroed array; growing to 4 keeps the existing pointers and
    // zeroes the new slots; resizing to 0 frees the array and stores null.
    Vantor::resizePointerArray(&array, 0, 2);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0], nullptr);
    float a = 1.0f;
    array[1] = &a;
    Vantor::resizePointerArray(&array, 2, 4);
    EXPECT_EQ(array[1], &a);
    EXPECT_EQ(array[3], nullptr);
    Vantor::resizePointerArray(&array, 4, 0);
    EXPECT_EQ(array, nullptr);
}

// ---------------------------------------------------------------------------
// Specialised processors, in float and double

// Active kernels computing in T: mono out = in / 3 + 1, stereo out1 = in1 / 3,
// out2 = in2 * 2. Records the largest block a kernel was given.
template <typename T>
class ProbeProcessor : public SpecializedAudioProcessor<T>
{
public:
    ProbeProcessor(int ins = 2, int outs = 2) : SpecializedAudioProcessor<T>(ins, outs, 1000.0f) {}

    // These helpers expose protected state; the mode setters also call the update routines so the
    // kernel selection follows the new field value.
    void setStatusTo(int newStatus) { this->changeStatus(newStatus); }
    void setOverrideModeTo(int mode)
    {
        this->overrideMode = mode;
        this->updateProcessingFunctions();
    }
    void setChannelModeTo(int mode)
    {
        this->channelMode = mode;
        this->updateChannelsFunction();
    }
    int scratchCount() const { return this->inputScratchCount; }
    const T* inputScratchBuffer(int i) const { return this->inputScratch[i]; }

    int largestBlock = 0;
    int activeCalls = 0;

protected:
    // Counts kernel calls and keeps the largest n, which tests use to see how long calls were
    // split.
    void note(int n)
    {
        ++activeCalls;
        largestBlock = n > largestBlock ? n : largestBlock;
    }
    void processActive(T* in, T* out, int n) override
    {
        note(n);
        for (int i = 0; i < n; ++i)
            out[i] = in[i] / T(3) + T(1);
    }
    void processStereoActive(T* in1, T* in2, T* out1, T* out2, int n) override
    {
        note(n);
        for (int i = 0; i < n; ++i)
        {
            const T a = in1[i], b = in2[i];
            out1[i] = a / T(3);
            out2[i] = b * T(2);
        }
    }
    using SpecializedAudioProcessor<T>::processActive;
    using SpecializedAudioProcessor<T>::processStereoActive;
};

template <typename T>
class SpecializedProcessor : public ::testing::Test
{
protected:
    // The other precision: the one the adapters serve.
    using U = typename SpecializedAudioProcessor<T>::U;

    // Values start + 0.37 * i, converted to U, so each sample differs.
    static std::vector<U> ramp(int n, double start = 0.1)
    {
        std::vector<U> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = static_cast<U>(start + 0.37 * i);
        return v;
    }
    // What the kernel gives for x when it computes in T and the result comes back as U.
    static U mono(U x) { return static_cast<U>(static_cast<T>(x) / T(3) + T(1)); }
    static U left(U x) { return static_cast<U>(static_cast<T>(x) / T(3)); }
    static U right(U x) { return static_cast<U>(static_cast<T>(x) * T(2)); }
    // A sample passed through unchanged in T (exact when T is the wider type).
    static std::vector<U> passed(const std::vector<U>& v)
    {
        std::vector<U> result;
        for (U x : v)
            result.push_back(static_cast<U>(static_cast<T>(x)));
        return result;
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpecializedProcessor, SampleTypes);

// Capacity is the next power of two at or above the block size: 300 gives 512, 513 gives 1024, 1
// gives 1. Zero and negative sizes are ignored, and a smaller size never shrinks the capacity.
TYPED_TEST(SpecializedProcessor, BlockSizeGrowsScratchToPowersOfTwoOnly)
{
    ProbeProcessor<TypeParam> p;
    EXPECT_EQ(p.getScratchCapacity(), 0);
    p.setBlockSize(300);
    EXPECT_EQ(p.getScratchCapacity(), 512);
    EXPECT_EQ(p.getBlockSize(), 300);
    const TypeParam* first = p.inputScratchBuffer(0);
    p.setBlockSize(512);
    EXPECT_EQ(p.getScratchCapacity(), 512);
    // A size that already fits keeps the same scratch pointer.
    EXPECT_EQ(p.inputScratchBuffer(0), first); // no reallocation
    p.setBlockSize(513);
    EXPECT_EQ(p.getScratchCapacity(), 1024);
    p.setBlockSize(0);
    p.setBlockSize(-5);
    EXPECT_EQ(p.getBlockSize(), 513);
    p.setBlockSize(64);
    EXPECT_EQ(p.getScratchCapacity(), 1024); // never shrinks
    EXPECT_EQ(p.getBlockSize(), 64);

    ProbeProcessor<TypeParam> one;
    one.setBlockSize(1);
    EXPECT_EQ(one.getScratchCapacity(), 1);
}

TYPED_TEST(SpecializedProcessor, OtherPrecisionRunsTheKernelOfEachState)
{
    using U = typename TestFixture::U;
    ProbeProcessor<TypeParam> p;
    p.setBlockSize(64);
    const std::vector<U> in = TestFixture::ramp(40);

    // Filling with -9 shows any sample the call leaves unwritten.
    std::vector<U> out(40, U(-9));
    p.process(const_cast<U*>(in.data()), out.data(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(out[i], TestFixture::mono(in[i])) << i;

    p.setStatusTo(AudioProcessor::bypassed);
    p.process(const_cast<U*>(in.data()), out.data(), 40);
    // Bypassed output is the input converted into T and back, so with T as float the double input
    // is rounded to float.
    EXPECT_EQ(out, TestFixture::passed(in));
    if (std::is_same<TypeParam, double>::value)
    {
        EXPECT_EQ(out, in); // widening and narrowing back is exact
    }

    // The silent override mode gives zeros even though the status is still bypassed.
    p.setOverrideModeTo(AudioProcessor::silent);
    p.process(const_cast<U*>(in.data()), out.data(), 40);
    EXPECT_EQ(out, std::vector<U>(40, U(0)));

    p.setOverrideModeTo(AudioProcessor::active);
    p.setStatusTo(AudioProcessor::active);
    p.process(const_cast<U*>(in.data()), out.data(), 40);
    EXPECT_EQ(out[5], TestFixture::mono(in[5]));
}

TYPED_TEST(SpecializedProcessor, EveryTwoOutputFormAdaptsInBothStates)
{
    using U = typename TestFixture::U;
    ProbeProcessor<TypeParam> p;
    p.setBlockSize(32);
    const std::vector<U> a = TestFixture::ramp(20), b = TestFixture::ramp(20, -3.0);
    std::vector<U> o1(20), o2(20);

    // The mono kernel runs once and its result appears on both outputs.
    p.processMonoToStereo(const_cast<U*>(a.data()), o1.data(), o2.data(), 20);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(o1[i], TestFixture::mono(a[i]));
        EXPECT_EQ(o2[i], TestFixture::mono(a[i]));
    }
    std::fill(o2.begin(), o2.end(), U(7));
    p.processOneToTwo(const_cast<U*>(a.data()), o1.data(), o2.data(), 20);
    EXPECT_EQ(o1, o2);
    p.processStereo(const_cast<U*>(a.data()), const_cast<U*>(b.data()), o1.data(), o2.data(), 20);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(o1[i], TestFixture::left(a[i]));
        EXPECT_EQ(o2[i], TestFixture::right(b[i]));
    }

    p.setStatusTo(AudioProcessor::bypassed);
    p.processTwoToTwo(const_cast<U*>(a.data()), const_cast<U*>(b.data()), o1.data(), o2.data(), 20);
    EXPECT_EQ(o1, TestFixture::passed(a));
    EXPECT_EQ(o2, TestFixture::passed(b));
    p.processOneToTwo(const_cast<U*>(b.data()), o1.data(), o2.data(), 20);
    EXPECT_EQ(o1, TestFixture::passed(b));
    EXPECT_EQ(o2, TestFixture::passed(b));
}

TYPED_TEST(SpecializedProcessor, LargeCallsArePiecedAtThePreparedBlockSize)
{
    using U = typename TestFixture::U;
    ProbeProcessor<TypeParam> p;
    // n = 48 * 4 + 17 = 209 is processed as pieces of 48, 48, 48, 48 and 17: 5 kernel calls, none
    // longer than 48 even though the scratch holds 64.
    p.setBlockSize(48); // scratch capacity 64, but the kernels were prepared for 48
    const int n = 48 * 4 + 17;
    const std::vector<U> a = TestFixture::ramp(n), b = TestFixture::ramp(n, 5.0);
    std::vector<U> o1(n), o2(n);
    p.process(const_cast<U*>(a.data()), o1.data(), n);
    EXPECT_EQ(p.largestBlock, 48);
    EXPECT_EQ(p.activeCalls, 5);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(o1[i], TestFixture::mono(a[i])) << i;

    // A smaller block size later keeps the scratch but shortens the pieces.
    p.setBlockSize(16);
    ASSERT_EQ(p.getScratchCapacity(), 64);
    p.largestBlock = 0;
    // After setBlockSize(16) the same call is split into pieces of at most 16, while the scratch
    // stays at 64.
    p.processMonoToStereo(const_cast<U*>(a.data()), o1.data(), o2.data(), n);
    EXPECT_EQ(p.largestBlock, 16);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ(o1[i], TestFixture::mono(a[i])) << i;
        ASSERT_EQ(o2[i], TestFixture::mono(a[i])) << i;
    }

    p.processStereo(const_cast<U*>(a.data()), const_cast<U*>(b.data()), o1.data(), o2.data(), n);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ(o1[i], TestFixture::left(a[i])) << i;
        ASSERT_EQ(o2[i], TestFixture::right(b[i])) << i;
    }
}

TYPED_TEST(SpecializedProcessor, InPlaceCallsThroughTheAdaptersWork)
{
    using U = typename TestFixture::U;
    ProbeProcessor<TypeParam> p;
    p.setBlockSize(16);
    const std::vector<U> a = TestFixture::ramp(40), b = TestFixture::ramp(40, 2.0);
    std::vector<U> x = a, y = b;
    // Input and output are the same buffer, and the result still matches the kernel applied to the
    // original samples.
    p.process(x.data(), x.data(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(x[i], TestFixture::mono(a[i]));
    x = a;
    // Crossed: output 1 is input 2 and output 2 is input 1.
    p.processStereo(x.data(), y.data(), y.data(), x.data(), 40);
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(y[i], TestFixture::left(a[i]));
        EXPECT_EQ(x[i], TestFixture::right(b[i]));
    }
}

TYPED_TEST(SpecializedProcessor, BeforeAnyBlockSizeTheAdaptersOutputSilence)
{
    using U = typename TestFixture::U;
    // No setBlockSize call has been made, so the scratch capacity is 0; the adapters write zeros
    // and never call a kernel.
    ProbeProcessor<TypeParam> p;
    const std::vector<U> a = TestFixture::ramp(30);
    std::vector<U> o1(30, U(5)), o2(30, U(5));
    p.process(const_cast<U*>(a.data()), o1.data(), 30);
    p.processStereo(const_cast<U*>(a.data()), const_cast<U*>(a.data()), o2.data(), o2.data(), 30);
    EXPECT_EQ(o1, std::vector<U>(30, U(0)));
    EXPECT_EQ(o2, std::vector<U>(30, U(0)));
    EXPECT_EQ(p.activeCalls, 0);
}

TYPED_TEST(SpecializedProcessor, TwoChannelFormsOnAOneChannelProcessorOutputSilence)
{
    using U = typename TestFixture::U;
    // One input and one output: the two-channel forms write silence and never call the stereo
    // kernel.
    ProbeProcessor<TypeParam> p(1, 1);
    p.setBlockSize(16);
    const std::vector<U> a = TestFixture::ramp(10);
    std::vector<U> o1(10, U(5)), o2(10, U(5));
    p.processStereo(const_cast<U*>(a.data()), const_cast<U*>(a.data()), o1.data(), o2.data(), 10);
    EXPECT_EQ(o1, std::vector<U>(10, U(0)));
    p.processMonoToStereo(const_cast<U*>(a.data()), o1.data(), o2.data(), 10);
    EXPECT_EQ(o2, std::vector<U>(10, U(0)));
    EXPECT_EQ(p.activeCalls, 0);
}

TYPED_TEST(SpecializedProcessor, ChannelsRoutineOfTheOtherPrecisionReachesTheAdapters)
{
    using U = typename TestFixture::U;
    ProbeProcessor<TypeParam> p;
    p.setBlockSize(16);
    // With stereo channel mode, processChannels on U-typed pointer arrays reaches the stereo
    // kernel through the adapters.
    p.setChannelModeTo(AudioProcessor::stereo);
    std::vector<U> a = TestFixture::ramp(12), b = TestFixture::ramp(12, 1.0);
    std::vector<U> o1(12), o2(12);
    U* ins[] = {a.data(), b.data()};
    U* outs[] = {o1.data(), o2.data()};
    p.processChannels(ins, outs, 2, 2, 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(o1[i], TestFixture::left(a[i]));
        EXPECT_EQ(o2[i], TestFixture::right(b[i]));
    }
}

TYPED_TEST(SpecializedProcessor, OwnPrecisionNeedsNoScratch)
{
    // T-typed calls go straight to the kernel, so no block size is needed; 3 / 3 + 1 = 2.
    ProbeProcessor<TypeParam> p(1, 1);
    std::vector<TypeParam> in(8, TypeParam(3)), out(8);
    p.process(in.data(), out.data(), 8);
    EXPECT_EQ(out[7], TypeParam(2));
}

TEST(SpecializedProcessorPrecision, DoubleModelThroughFloatEntryRoundsTheDoubleResult)
{
    ProbeProcessor<double> p(1, 1);
    p.setBlockSize(8);
    float in[] = {0.1f, 0.7f, -1.3f, 3.0e-5f};
    float out[4];
    // The result is computed in double and rounded to float once, so it equals the float cast of
    // the double result.
    p.process(in, out, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], static_cast<float>(static_cast<double>(in[i]) / 3.0 + 1.0));
}

// ---------------------------------------------------------------------------
// Programmable processors

class SwitchModel : public Vantor::ProgrammableSpecializedAudioProcessor<double>
{
public:
    // Model "Switch" with 2 parameters; applyCurrentValues runs parameterChanged for the defined
    // value 1.0, so the processor starts active.
    SwitchModel() : ProgrammableSpecializedAudioProcessor<double>(1, 1, 48000.0f, "Switch", 2)
    {
        defineParameter(0, "On", 1.0f, Vantor::ParameterRange());
        applyCurrentValues();
    }

protected:
    void parameterChanged(int index, float value) override
    {
        // Only parameter 0 switches status: above 0.5 means active, anything else means bypassed.
        if (index != 0)
            return;
        changeStatus(value > 0.5f ? active : bypassed);
    }
    void processActive(double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = -in[i];
    }
    using ProgrammableSpecializedAudioProcessor<double>::processActive;
};

TEST(ProgrammableProcessor, ParameterHookSwitchesTheEntriesOfBothPrecisions)
{
    SwitchModel model;
    EXPECT_EQ(Vantor::String("Switch"), model.name);
    EXPECT_EQ(Vantor::String("Switch"), model.currentProgram.model);
    EXPECT_EQ(model.getNumParameters(), 2);
    model.setBlockSize(4);
    float f[] = {1.0f, 2.0f};
    double d[] = {1.0, 2.0};
    model.process(f, f, 2);
    model.process(d, d, 2);
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(d[1], -2.0);

    ASSERT_TRUE(model.setParameter(0, 0.0f).success);
    // The hook's changeStatus took effect during setParameter.
    EXPECT_EQ(model.getStatus(), AudioProcessor::bypassed);
    model.process(f, f, 2);
    model.process(d, d, 2);
    // The buffers already hold the negated values; bypass passes them through unchanged in both
    // precisions, so they are not negated again.
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(d[1], -2.0);
}

} // namespace
