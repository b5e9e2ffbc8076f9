/*
 * Sizes and fills the tables for a power-of-two FFT, and moves data between the caller's layouts
 * and the double work buffer in which the kernels transform in place. setSize must succeed before
 * a transform does anything. It allocates the bit-reversal table, the trigonometric table
 * (twiddles in its first n/4 entries, halved cosines in the next n/4) and the n-double work
 * buffer. Each transform copies its input into the work buffer, runs the forward or inverse
 * kernel, then copies out. On the way it changes the sign of the sine sums and moves the Nyquist
 * value between work[1] and its place in the caller's layout.
 */
#include "dsp/OouraFFTProcessor.h"

#include "dsp/KernelDispatch.h"

#include <cmath>

namespace Vantor
{

namespace
{
bool isPowerOfTwo(size_t n)
{
    // Rejects 0 and 1 as well as non-powers: 8 & 7 is 0, while 12 & 11 is 8.
    return n >= 2 && (n & (n - 1)) == 0;
}
} // namespace

void OouraFFTProcessor::setSize(size_t n)
{
    // Repeating the current size keeps the tables as they are and allocates nothing.
    if (n == size)
        return;

    // Everything is released before the size is checked, so a rejected size leaves the processor
    // empty rather than at its old size.
    bitReversalTable.reset();
    trigTable.reset();
    workBuffer.reset();
    size = 0;
    inverseScale = 0.0f;
    // Capping n at 2^30 keeps it within int, the type in which the kernels take the size.
    if (!isPowerOfTwo(n) || n > (size_t(1) << 30))
        return;

    // The first two entries hold the table sizes and the rest is bit-reversal working space; n =
    // 1024 gives 32 + 2 = 34 ints.
    const size_t ipLength = static_cast<size_t>(std::sqrt(static_cast<double>(n))) + 2;
    bitReversalTable.reset(new int[ipLength]());
    trigTable.reset(new double[n / 2]());
    workBuffer.reset(new double[n]());
    size = n;
    // The inverse kernel returns n/2 times the signal, and 2/n restores it. For n = 2, input (3,
    // 1) goes forward to (4, 2), the kernel turns that back into (3, 1), and the scale is 1.
    inverseScale = 2.0f / static_cast<float>(n);

    // Both tables get n/4 entries. The twiddle table must be made first, because makeCosineTable
    // overwrites ip[1].
    const int nw = static_cast<int>(n >> 2);
    makeTwiddleTable(nw);
    makeCosineTable(static_cast<int>(n >> 2));
}

// ---- layouts ---------------------------------------------------------------

template <typename T>
void OouraFFTProcessor::forwardSplit(const T* input, T* real, T* imag)
{
    // An empty processor leaves the outputs untouched.
    if (size == 0)
        return;
    const size_t n = size;
    double* work = workBuffer.get();
    for (size_t j = 0; j < n; ++j)
        work[j] = static_cast<double>(input[j]);
    forwardTransform();
    for (size_t k = 0; k < n / 2; ++k)
    {
        real[k] = static_cast<T>(work[2 * k]);
        // The kernel leaves +Σx·sin in the odd slots, and the split layout wants it negated.
        imag[k] = static_cast<T>(-work[2 * k + 1]);
    }
    // work[1] holds the Nyquist value, not bin 0's sine sum; bins 0 and n/2 have no imaginary
    // part, hence the zeros.
    real[n / 2] = static_cast<T>(work[1]);
    imag[0] = 0;
    imag[n / 2] = 0;
}

template <typename T>
void OouraFFTProcessor::forwardPacked(const T* input, T* packed)
{
    if (size == 0)
        return;
    const size_t n = size;
    double* work = workBuffer.get();
    for (size_t j = 0; j < n; ++j)
        work[j] = static_cast<double>(input[j]);
    forwardTransform();
    for (size_t j = 0; j < n; ++j)
        packed[j] = static_cast<T>(work[j]);
    // packed[1] is read before it is cleared. The layout needs n + 2 values, so in-place
    // forward(data) needs room for n + 2 as well.
    packed[n] = packed[1];
    packed[1] = 0;
    packed[n + 1] = 0;
}

template <typename T>
void OouraFFTProcessor::inverseSplit(T* output, const T* real, const T* imag)
{
    if (size == 0)
        return;
    const size_t n = size;
    double* work = workBuffer.get();
    for (size_t k = 0; k < n / 2; ++k)
    {
        work[2 * k] = static_cast<double>(real[k]);
        // At k = 0 this writes -imag[0] into work[1], which the Nyquist value then overwrites, so
        // imag[0] and imag[n/2] are never read.
        work[2 * k + 1] = -static_cast<double>(imag[k]);
    }
    work[1] = static_cast<double>(real[n / 2]);
    inverseTransform();
    const double scale = static_cast<double>(inverseScale);
    for (size_t j = 0; j < n; ++j)
        output[j] = static_cast<T>(work[j] * scale);
}

void OouraFFTProcessor::forward(const double* input, double* real, double* imag)
{
    forwardSplit(input, real, imag);
}
void OouraFFTProcessor::forward(const double* input, double* packed)
{
    forwardPacked(input, packed);
}
void OouraFFTProcessor::forward(double* data)
{
    forwardPacked<double>(data, data);
}
void OouraFFTProcessor::forward(const float* input, float* real, float* imag)
{
    forwardSplit(input, real, imag);
}
void OouraFFTProcessor::forward(const float* input, float* packed)
{
    forwardPacked(input, packed);
}
void OouraFFTProcessor::forward(float* data)
{
    forwardPacked<float>(data, data);
}
void OouraFFTProcessor::inverse(double* output, const double* real, const double* imag)
{
    inverseSplit(output, real, imag);
}
void OouraFFTProcessor::inverse(float* output, const float* real, const float* imag)
{
    inverseSplit(output, real, imag);
}

// ---- the real transform ----------------------------------------------------
// After the forward transform work[2k] = Σ x·cos, work[2k+1] = Σ x·sin (k ≥ 1),
// work[0] the DC value and work[1] the Nyquist value.

// The transforms run in the build the processor takes (see KernelDispatch.h).
void OouraFFTProcessor::forwardTransform()
{
    // The kernel gets the whole ip table and works from ip + 2, past the two size entries.
    VANTOR_KERNEL(realForwardTransform)
    (static_cast<int>(size), workBuffer.get(), bitReversalTable.get(), trigTable.get());
}

void OouraFFTProcessor::inverseTransform()
{
    VANTOR_KERNEL(realInverseTransform)
    (static_cast<int>(size), workBuffer.get(), bitReversalTable.get(), trigTable.get());
}

// ---- tables ----------------------------------------------------------------

void OouraFFTProcessor::makeTwiddleTable(int nw)
{
    int* ip = bitReversalTable.get();
    double* w = trigTable.get();
    // ip[0] and ip[1] record the table sizes; makeCosineTable replaces ip[1] with the cosine
    // count.
    ip[0] = nw;
    ip[1] = 1;
    if (nw > 2)
    {
        const int nwh = nw >> 1;
        // atan(1) is π/4, so delta splits an eighth of a turn into nwh steps; n = 32 gives nw = 8,
        // nwh = 4 and delta = π/16.
        const double delta = std::atan(1.0) / nwh;
        w[0] = 1;
        w[1] = 0;
        // w[nwh] and w[nwh + 1] both hold cos π/4, the angle at which cosine and sine are equal.
        w[nwh] = std::cos(delta * nwh);
        w[nwh + 1] = w[nwh];
        if (nwh > 2)
        {
            // Each angle j·delta below π/4 is stored as (cos, sin) at j and mirrored as (sin, cos)
            // at nw − j, which is the angle π/2 − j·delta.
            for (int j = 2; j < nwh; j += 2)
            {
                const double x = std::cos(delta * j);
                const double y = std::sin(delta * j);
                w[j] = x;
                w[j + 1] = y;
                w[nw - j] = y;
                w[nw - j + 1] = x;
            }
            // The (cos, sin) pairs are put into bit-reversed order over nw doubles.
            VANTOR_KERNEL(bitReverseOrder)(nw, ip + 2, w);
        }
    }
}

void OouraFFTProcessor::makeCosineTable(int nc)
{
    int* ip = bitReversalTable.get();
    // The cosine table starts right after the n/4 twiddle values.
    double* c = trigTable.get() + (size >> 2);
    ip[1] = nc;
    if (nc > 1)
    {
        const int nch = nc >> 1;
        const double delta = std::atan(1.0) / nch;
        c[0] = std::cos(delta * nch);
        // c[0] keeps cos π/4 whole and every other entry is halved. That makes c[k] =
        // ½·cos(k·delta) for 1 ≤ k < nc, since the sine stored at nc − j is the cosine of π/2 −
        // j·delta.
        c[nch] = 0.5 * c[0];
        for (int j = 1; j < nch; ++j)
        {
            c[j] = 0.5 * std::cos(delta * j);
            c[nc - j] = 0.5 * std::sin(delta * j);
        }
    }
}

} // namespace Vantor
