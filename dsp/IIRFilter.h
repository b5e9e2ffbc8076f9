#pragma once

#include "core/AlignedBuffer.h"
#include "core/PointersArray.h"
#include "core/RelaxedAtomic.h"
#include "dsp/DoublePair.h"
#include "dsp/KernelDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Vantor
{

// Interface of the IIR filters: sample rate, processing, impulse response and
// the objects told of every new design.
template <typename T>
class BaseIIRFilter
{
public:
    // Told of every new digital design of a filter.
    class CoefficentsChangeListener
    {
    public:
        virtual ~CoefficentsChangeListener() = default;
        virtual void coefficientsChanged(BaseIIRFilter<T>* filter, const T* analogDenominator, const T* analogNumerator,
                                         const T* digitalDenominator, const T* digitalNumerator, int order) = 0;
    };

    explicit BaseIIRFilter(float sampleRate) : sampleRate(sampleRate) {}
    virtual ~BaseIIRFilter() = default;

    virtual float getSampleRate() const { return sampleRate; }
    virtual void setSampleRate(float rate) { sampleRate = rate; }

    // Hook for a filter that must react to a change of its tempo context;
    // none of the filters here needs it.
    virtual void contextChanged() {}

    virtual void reset() = 0;

    virtual void processBlock(const T* input, T* output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = processSample(input[i]);
    }

    virtual T processSample(T x) = 0;

    // Fills output[0 .. numSamples - 1] with the response to a unit impulse of
    // the filter designed at the given rate; the filter's own state is untouched.
    virtual void getImpulseResponse(T* output, int numSamples, float rate) = 0;

    // Listeners are not owned; each is told of every design in list order.
    void addCoefficientsListener(CoefficentsChangeListener* listener) { listeners.add(listener); }
    void removeCoefficientsListener(CoefficentsChangeListener* listener) { listeners.removeAllMatching(listener); }

protected:
    void notifyCoefficientsChanged(const T* analogDenominator, const T* analogNumerator, const T* digitalDenominator,
                                   const T* digitalNumerator, int order)
    {
        for (int i = 0; i < listeners.getSize(); ++i)
            listeners[i]->coefficientsChanged(this, analogDenominator, analogNumerator, digitalDenominator,
                                              digitalNumerator, order);
    }

    PointersArray<CoefficentsChangeListener> listeners;
    float sampleRate;
};

// Transposed direct form II state of a given order. The initial state stays
// zero; reset copies it over the running state.
template <typename T>
class TDFII
{
public:
    explicit TDFII(int order) : order(order)
    {
        if (order >= 1)
        {
            state.resize(order);
            initialState.resize(order);
        }
    }

    virtual ~TDFII() = default;

    int getOrder() const { return order; }
    const T* getState() const { return state.data; }

    void reset()
    {
        if (order >= 1)
            std::memcpy(static_cast<void*>(state.data), initialState.data, sizeof(T) * static_cast<size_t>(order));
    }

    // One sample through the form with a[0] = 1 (not read). The order is a
    // template argument so that the loop unrolls; it must equal getOrder().
    // The coefficients are plain values or relaxed atomics (C converts to T).
    template <int N, typename C>
    T process(T x, const C* a, const C* b)
    {
        return step<N>(x, a, b, state.data);
    }

    // The running state copied out to an owner's per-sample loop and back
    // (N must equal getOrder()).
    template <int N>
    void loadState(T* s) const
    {
        std::copy(state.data, state.data + N, s);
    }

    template <int N>
    void storeState(const T* s)
    {
        std::copy(s, s + N, state.data);
    }

    // V: T, or a DoublePair of two filters' values side by side (lane by
    // lane the same arithmetic).
    template <int N, typename C, typename V = T>
    static VANTOR_KERNEL_INLINE V step(V x, const C* a, const C* b, V* s)
    {
        const V y = x * V(b[0]) + s[0];
        for (int i = 1; i < N; ++i)
            s[i - 1] = (x * V(b[i]) + s[i]) - y * V(a[i]);
        s[N - 1] = x * V(b[N]) - y * V(a[N]);
        return y;
    }

private:
    int order;
    AlignedBuffer<T> state;
    AlignedBuffer<T> initialState;
};

// One double-precision filter of order N in transposed direct form II, its
// state and its design past the first coefficients held in quads (four
// lanes, one AVX vector in the x86-64-v3 build, two SSE2 halves in the
// baseline one): a sample's N state updates are one quad's arithmetic
// instead of N scalar ones, and the chains of the amplifier head, bound by
// the floating-point ports, run seven such filters per sample. Each lane
// is TDFII::step's arithmetic for its state (the last update, which has no
// next state to add, adds -0.0, which changes no value), so the output is
// the same to the bit.
template <int N>
struct TDFIIQuadKernel
{
    static constexpr int quads = (N + 3) / 4;

    double b0;
    DoubleQuad b[quads]; // b[1 .. N], the unused lanes 0
    DoubleQuad a[quads]; // a[1 .. N], the unused lanes 0
    DoubleQuad s[quads]; // the state, the unused lanes -0.0

    // Each quad built whole from its lanes: lanes stored one by one and read
    // back as a vector would wait on the stores at every block's start.
    template <typename C>
    void setDesign(const C* denominator, const C* numerator) noexcept
    {
        b0 = numerator[0];
        const auto lane = [](const C* c, int i) { return i < N ? double(c[i + 1]) : 0.0; };
        for (int q = 0; q < quads; ++q)
        {
            const int i = 4 * q;
            a[q] = DoubleQuad{lane(denominator, i), lane(denominator, i + 1), lane(denominator, i + 2),
                              lane(denominator, i + 3)};
            b[q] = DoubleQuad{lane(numerator, i), lane(numerator, i + 1), lane(numerator, i + 2),
                              lane(numerator, i + 3)};
        }
    }

    void setState(const double* state) noexcept
    {
        const auto lane = [state](int i) { return i < N ? state[i] : -0.0; };
        for (int q = 0; q < quads; ++q)
            s[q] = DoubleQuad{lane(4 * q), lane(4 * q + 1), lane(4 * q + 2), lane(4 * q + 3)};
    }

    void getState(double* state) const noexcept
    {
        for (int i = 0; i < N; ++i)
            state[i] = s[i / 4][i % 4];
    }

    VANTOR_KERNEL_INLINE double process(double x) noexcept
    {
        const DoubleQuad negativeZero = {-0.0, -0.0, -0.0, -0.0};
        const double y = x * b0 + s[0][0];
        // Lane j of the next state takes the present state's lane j + 1.
        for (int q = 0; q < quads; ++q)
        {
            const DoubleQuad next = q + 1 < quads ? s[q + 1] : negativeZero;
            constexpr int left = N - 4 * (quads - 1); // state lanes of the last quad
            const DoubleQuad shifted =
                q + 1 < quads ? __builtin_shufflevector(s[q], next, 1, 2, 3, 4)
                              : __builtin_shufflevector(s[q], negativeZero, left > 1 ? 1 : 4, left > 2 ? 2 : 4,
                                                        left > 3 ? 3 : 4, 4);
            s[q] = (x * b[q] + shifted) - y * a[q];
        }
        return y;
    }
};

// Coefficients of (1 - z^-1)^power (1 + z^-1)^(N - power) for power 0 .. N,
// index = power of z^-1: small integers, worked out at compile time.
template <int N>
struct BilinearBasis
{
    long long c[N + 1][N + 1] = {};

    constexpr BilinearBasis()
    {
        for (int power = 0; power <= N; ++power)
        {
            c[power][0] = 1;
            for (int f = 0; f < N; ++f)
            {
                const long long sign = f < power ? -1 : 1;
                for (int i = f + 1; i >= 1; --i)
                    c[power][i] = c[power][i] + sign * c[power][i - 1];
            }
        }
    }
};

// Bilinear transform s = K (1 - z^-1) / (1 + z^-1), K = 2 fs, without
// prewarping, of an analog polynomial of order N (index = power of s) into a
// digital one (index = power of z^-1), both multiplied through by (1 + z^-1)^N.
// The amplifier's filters redesign at every glide step, so the integer basis
// is a constant table, not worked out at each call.
template <typename T, int N>
void bilinearTransform(const T* analog, T k, T* digital)
{
    static constexpr BilinearBasis<N> basis{};
    std::fill(digital, digital + N + 1, T(0));
    T kPower = T(1);
    for (int power = 0; power <= N; ++power)
    {
        const T weight = analog[power] * kPower;
        for (int i = 0; i <= N; ++i)
            digital[i] += weight * static_cast<T>(basis.c[power][i]);
        kPower *= k;
    }
}

// Digital design of an analog prototype at a sample rate; the denominator is
// normalised so that its first coefficient is 1.
template <typename T, int N>
void designBilinear(const T* analogDenominator, const T* analogNumerator, float sampleRate, T* digitalDenominator,
                    T* digitalNumerator)
{
    const T k = static_cast<T>(sampleRate + sampleRate);
    bilinearTransform<T, N>(analogDenominator, k, digitalDenominator);
    bilinearTransform<T, N>(analogNumerator, k, digitalNumerator);

    const T a0 = digitalDenominator[0];
    for (int i = 0; i <= N; ++i)
    {
        digitalDenominator[i] /= a0;
        digitalNumerator[i] /= a0;
    }
}

// Filter of fixed order N described by an analog prototype (written by the
// owner or a subclass) and redesigned by the bilinear transform whenever the
// sample rate changes or updateCoefficients is called. Redesigns keep the state.
template <typename T, int N, template <typename> class Form, int K>
class IIRFilter : public BaseIIRFilter<T>
{
public:
    static_assert(N >= 1, "an IIR filter has an order of at least 1");
    static constexpr int order = N;

    explicit IIRFilter(float sampleRate) : BaseIIRFilter<T>(sampleRate) {}

    void setSampleRate(float rate) override
    {
        // Anything but equality counts as a change, a NaN included.
        if (!(rate == this->getSampleRate()))
        {
            this->sampleRate = rate;
            updateCoefficients();
        }
    }

    void reset() override { form.reset(); }

    // Coefficients and state are read into locals once and the state is
    // written back at the end, so the loop runs in registers instead of
    // reloading atomics and heap state every sample; the arithmetic is that of
    // processSample, so the output is the same to the bit. A redesign on
    // another thread takes effect at the next block. Input and output may be
    // the same buffer.
    void processBlock(const T* input, T* output, int numSamples) override final
    {
        Kernel k = beginKernel();
        for (int n = 0; n < numSamples; ++n)
            output[n] = k.process(input[n]);
        endKernel(k);
    }

    T processSample(T x) override final { return form.template process<N>(x, digitalDenominator, digitalNumerator); }

    // A working copy of the design and the state for an owner that runs this
    // filter inside its own per-sample loop among other stages: the arithmetic
    // of processSample on plain values the compiler can keep in registers, so
    // the output is the same to the bit. Taken by beginKernel, the state handed
    // back by endKernel; loadCoefficients takes up a new design in between.
    template <typename V>
    struct LaneKernel
    {
        V a[N + 1];
        V b[N + 1];
        V s[N];

        VANTOR_KERNEL_INLINE V process(V x) noexcept { return Form<T>::template step<N, V, V>(x, a, b, s); }
    };
    // One double-precision filter in the transposed direct form: its state
    // and design in quads (TDFIIQuadKernel).
    static constexpr bool quadKernel = std::is_same_v<T, double> && std::is_same_v<Form<T>, TDFII<double>>;
    template <typename V>
    using KernelOf = std::conditional_t<quadKernel && std::is_same_v<V, T>, TDFIIQuadKernel<N>, LaneKernel<V>>;
    using Kernel = KernelOf<T>;
    // Two filters of this kind side by side (lane k filter k), for an owner
    // that runs two channels in one loop: beginLane, loadLane and endLane
    // move this filter's design and state in and out of one lane.
    using KernelPair = KernelOf<DoublePair>;

    Kernel beginKernel() const noexcept
    {
        Kernel k;
        loadCoefficients(k);
        if constexpr (quadKernel)
            k.setState(form.getState());
        else
            form.template loadState<N>(k.s);
        return k;
    }

    void loadCoefficients(Kernel& k) const noexcept
    {
        if constexpr (quadKernel)
        {
            k.setDesign(digitalDenominator, digitalNumerator);
            return;
        }
        else
        {
            for (int i = 0; i <= N; ++i)
            {
                k.a[i] = digitalDenominator[i];
                k.b[i] = digitalNumerator[i];
            }
        }
    }

    void endKernel(const Kernel& k) noexcept
    {
        if constexpr (quadKernel)
        {
            T s[N];
            k.getState(s);
            form.template storeState<N>(s);
        }
        else
        {
            form.template storeState<N>(k.s);
        }
    }

    // Two filters of this kind side by side, lane k filter k: their designs
    // and states in one KernelPair, and back. Whole vectors only: a lane
    // written on its own would keep the owner's loop state in memory.
    static KernelPair beginPair(const IIRFilter& first, const IIRFilter& second) noexcept
    {
        KernelPair k;
        for (int i = 0; i <= N; ++i)
        {
            k.a[i] = laneValues(first.digitalDenominator[i], second.digitalDenominator[i]);
            k.b[i] = laneValues(first.digitalNumerator[i], second.digitalNumerator[i]);
        }
        for (int i = 0; i < N; ++i)
            k.s[i] = laneValues(first.form.getState()[i], second.form.getState()[i]);
        return k;
    }

    // This filter's new design into lane `lane`.
    void reloadLane(KernelPair& k, int lane) const noexcept
    {
        for (int i = 0; i <= N; ++i)
        {
            const double a = digitalDenominator[i];
            const double b = digitalNumerator[i];
            k.a[i] = lane == 0 ? laneValues(a, k.a[i][1]) : laneValues(k.a[i][0], a);
            k.b[i] = lane == 0 ? laneValues(b, k.b[i][1]) : laneValues(k.b[i][0], b);
        }
    }

    void endLane(const KernelPair& k, int lane) noexcept
    {
        T s[N];
        for (int i = 0; i < N; ++i)
            s[i] = static_cast<T>(k.s[i][lane]);
        form.template storeState<N>(s);
    }

    // The kernel of one filter (V = T) or of two side by side (V =
    // DoublePair), for an owner whose code serves both: filterOfLane(k) is
    // the filter of lane k.
    template <typename V, typename FilterOfLane>
    static KernelOf<V> beginLanes(FilterOfLane&& filterOfLane) noexcept
    {
        if constexpr (laneCount<V> == 1)
            return filterOfLane(0).beginKernel();
        else
            return beginPair(filterOfLane(0), filterOfLane(1));
    }

    void reloadIn(Kernel& k, int) const noexcept { loadCoefficients(k); }
    void reloadIn(KernelPair& k, int lane) const noexcept { reloadLane(k, lane); }
    void endIn(const Kernel& k, int) noexcept { endKernel(k); }
    void endIn(const KernelPair& k, int lane) noexcept { endLane(k, lane); }

    void getImpulseResponse(T* output, int numSamples, float rate) override final
    {
        if (numSamples < 1)
            return;

        T a[N + 1], b[N + 1];
        if (rate == this->getSampleRate())
        {
            std::copy(digitalDenominator, digitalDenominator + N + 1, a);
            std::copy(digitalNumerator, digitalNumerator + N + 1, b);
        }
        else
        {
            designBilinear<T, N>(analogDenominator, analogNumerator, rate, a, b);
        }

        T state[N] = {};
        output[0] = Form<T>::template step<N>(T(1), a, b, state);
        for (int i = 1; i < numSamples; ++i)
            output[i] = Form<T>::template step<N>(T(0), a, b, state);
    }

    // Designs the digital coefficients from the analog prototype at the
    // current rate and tells the listeners.
    void updateCoefficients()
    {
        T a[N + 1], b[N + 1];
        designBilinear<T, N>(analogDenominator, analogNumerator, this->getSampleRate(), a, b);
        std::copy(a, a + N + 1, digitalDenominator);
        std::copy(b, b + N + 1, digitalNumerator);
        this->notifyCoefficientsChanged(analogDenominator, analogNumerator, a, b, N);
    }

    // Index k: coefficient of s^k (analog) or of z^-k (digital). Owners write
    // the analog prototype on the thread that redesigns the filter. The digital
    // coefficients are relaxed atomics: a filter driven directly from the
    // thread that delivers parameter changes is redesigned there while the
    // audio thread runs it, and each coefficient is then read whole, old or
    // new (a block may start with a mix of the two designs).
    T analogDenominator[N + 1] = {};
    T analogNumerator[N + 1] = {};
    RelaxedAtomic<T> digitalDenominator[N + 1] = {};
    RelaxedAtomic<T> digitalNumerator[N + 1] = {};

protected:
    Form<T> form{N};
};

// IIR filter with P parameters; a subclass turns them into an analog
// prototype in parametersChanged and ends with updateCoefficients. Its
// constructor calls parameterChanging for each parameter and then
// parametersChanged once, which designs the filter.
template <typename T, int N, int P, template <typename> class Form, int K>
class ParametricIIRFilter : public IIRFilter<T, N, Form, K>
{
public:
    static constexpr int numParameters = P;

    explicit ParametricIIRFilter(float sampleRate) : IIRFilter<T, N, Form, K>(sampleRate)
    {
        std::fill(parameters, parameters + P, 0.5f);
    }

    ~ParametricIIRFilter() override = default;

    // With update, the pre-change hook runs, the value is stored and the
    // filter redesigns; without, only the value is stored. An index outside
    // the list and a value that is not finite are ignored: a NaN stored here
    // would stay for good, since a glide moves a parameter by a fraction of
    // its distance to the target.
    virtual void setParameter(int index, float value, bool update)
    {
        if (index < 0 || index >= P || !std::isfinite(value))
            return;
        if (update)
        {
            parameterChanging(index, value);
            parameters[index] = value;
            parametersChanged();
        }
        else
        {
            parameters[index] = value;
        }
    }

    virtual void parameterChanging(int, float) {}
    virtual void parametersChanged() {}

    float getParameter(int index) const { return parameters[index]; }

    float parameters[P];
};

// Fixed fourth-order loudspeaker-resonance curve: about -1.45 dB at DC, a
// +6.7 dB resonance near 70 Hz and a rise to about +5.8 dB at 20 kHz.
template <typename T>
class SpeakerResonanceFilter : public IIRFilter<T, 4, TDFII, 0>
{
public:
    explicit SpeakerResonanceFilter(float sampleRate);
};

extern template class BaseIIRFilter<float>;
extern template class BaseIIRFilter<double>;
extern template class TDFII<float>;
extern template class TDFII<double>;
extern template class IIRFilter<double, 2, TDFII, 0>;
extern template class IIRFilter<double, 3, TDFII, 0>;
extern template class IIRFilter<double, 4, TDFII, 0>;
extern template class IIRFilter<double, 5, TDFII, 0>;
extern template class IIRFilter<float, 4, TDFII, 0>;
extern template class ParametricIIRFilter<double, 2, 2, TDFII, 0>;
extern template class ParametricIIRFilter<double, 3, 4, TDFII, 0>;
extern template class ParametricIIRFilter<double, 4, 4, TDFII, 0>;
extern template class ParametricIIRFilter<double, 5, 1, TDFII, 0>;
extern template class SpeakerResonanceFilter<float>;
extern template class SpeakerResonanceFilter<double>;

} // namespace Vantor
