// The real transform's stages, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "dsp/OouraFFTProcessor.h"

// Ooura's real DFT over n doubles in place: a bit-reversal permutation of n/2 complex values,
// radix-4 butterfly passes over them, and the step that converts between that complex transform
// and the real spectrum. realForwardTransform permutes, runs the complex pass, applies
// realForwardPost and finally folds DC and Nyquist into a[0] and a[1]. realInverseTransform takes
// the same steps in reverse order with realBackwardPre and complexBackward. The butterflies read
// twiddles from the first n/4 entries of w, and the real/complex step reads halved cosines from
// the next n/4.
VANTOR_KERNEL_BUILD_BEGIN

namespace
{

// Swaps the complex values (real, imaginary pair) that start at doubles j1 and k1.
inline void swapPair(double* a, int j1, int k1)
{
    const double xr = a[j1];
    const double xi = a[j1 + 1];
    a[j1] = a[k1];
    a[j1 + 1] = a[k1 + 1];
    a[k1] = xr;
    a[k1 + 1] = xi;
}

// Puts the n/2 complex values of a into bit-reversed index order. The loop builds in ip[j] the
// offsets of the first m positions, and the swaps combine those offsets. For n = 16 (8 complex
// values) it ends with ip = {0, 8} and m = 2, then swaps complex 1 with 4 and 3 with 6, i.e.
// 001↔100 and 011↔110.
VANTOR_KERNEL_INLINE void bitReverse(int n, int* ip, double* a)
{
    ip[0] = 0;
    int l = n;
    int m = 1;
    while ((m << 3) < l)
    {
        l >>= 1;
        for (int j = 0; j < m; ++j)
            ip[m + j] = ip[j] + l;
        m <<= 1;
    }
    const int m2 = 2 * m;
    // Which set of swaps runs depends on whether the doubling stopped with 8m equal to l. n = 32
    // stops at m = 2, l = 16 and takes the four-swap form; n = 16 stops at m = 2, l = 8 and takes
    // the two-swap form.
    if ((m << 3) == l)
    {
        for (int k = 0; k < m; ++k)
        {
            for (int j = 0; j < k; ++j)
            {
                int j1 = 2 * j + ip[k];
                int k1 = 2 * k + ip[j];
                swapPair(a, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swapPair(a, j1, k1);
                j1 += m2;
                k1 -= m2;
                swapPair(a, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swapPair(a, j1, k1);
            }
            // The j < k loop leaves out the j = k blocks; this swap handles their one exchange.
            const int j1 = 2 * k + m2 + ip[k];
            const int k1 = j1 + m2;
            swapPair(a, j1, k1);
        }
    }
    else
    {
        // k starts at 1 because for k = 0 the inner loop would be empty.
        for (int k = 1; k < m; ++k)
        {
            for (int j = 0; j < k; ++j)
            {
                int j1 = 2 * j + ip[k];
                int k1 = 2 * k + ip[j];
                swapPair(a, j1, k1);
                j1 += m2;
                k1 += m2;
                swapPair(a, j1, k1);
            }
        }
    }
}

// ---- complex butterflies ---------------------------------------------------

VANTOR_KERNEL_INLINE void firstStage(int n, double* a, const double* w)
{
    // The first four complex values are combined with unit twiddles only: sums, differences, and
    // ±i rotations done by swapping x3's real and imaginary parts.
    double x0r = a[0] + a[2];
    double x0i = a[1] + a[3];
    double x1r = a[0] - a[2];
    double x1i = a[1] - a[3];
    double x2r = a[4] + a[6];
    double x2i = a[5] + a[7];
    double x3r = a[4] - a[6];
    double x3i = a[5] - a[7];
    a[0] = x0r + x2r;
    a[1] = x0i + x2i;
    a[4] = x0r - x2r;
    a[5] = x0i - x2i;
    a[2] = x1r - x3i;
    a[3] = x1i + x3r;
    a[6] = x1r + x3i;
    a[7] = x1i - x3r;
    // w[2] is cos π/4 (w[nwh], which is slot 2 when nw = 4 and is moved there by the table's
    // bit-reversal for larger nw). a[10..11] is thus turned by 45° and a[12..13] by i, and one
    // multiplier serves both parts.
    double wk1r = w[2];
    x0r = a[8] + a[10];
    x0i = a[9] + a[11];
    x1r = a[8] - a[10];
    x1i = a[9] - a[11];
    x2r = a[12] + a[14];
    x2i = a[13] + a[15];
    x3r = a[12] - a[14];
    x3i = a[13] - a[15];
    a[8] = x0r + x2r;
    a[9] = x0i + x2i;
    a[12] = x2i - x0i;
    a[13] = x0r - x2r;
    x0r = x1r - x3i;
    x0i = x1i + x3r;
    a[10] = wk1r * (x0r - x0i);
    a[11] = wk1r * (x0r + x0i);
    x0r = x3i + x1r;
    x0i = x3r - x1i;
    a[14] = wk1r * (x0i - x0r);
    a[15] = wk1r * (x0i + x0r);
    // Each later 16-double step takes its twiddles from the table, wk2 at k1 and wk1 at 2·k1; the
    // second block uses the entry after.
    int k1 = 0;
    for (int j = 16; j < n; j += 16)
    {
        k1 += 2;
        const int k2 = 2 * k1;
        const double wk2r = w[k1];
        const double wk2i = w[k1 + 1];
        wk1r = w[k2];
        double wk1i = w[k2 + 1];
        // wk3 is built without a lookup from cos 3θ = cos θ − 2·sin 2θ·sin θ and sin 3θ = 2·sin
        // 2θ·cos θ − sin θ, with wk1 at angle θ and wk2 at 2θ.
        double wk3r = wk1r - 2 * wk2i * wk1i;
        double wk3i = 2 * wk2i * wk1r - wk1i;
        x0r = a[j] + a[j + 2];
        x0i = a[j + 1] + a[j + 3];
        x1r = a[j] - a[j + 2];
        x1i = a[j + 1] - a[j + 3];
        x2r = a[j + 4] + a[j + 6];
        x2i = a[j + 5] + a[j + 7];
        x3r = a[j + 4] - a[j + 6];
        x3i = a[j + 5] - a[j + 7];
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        x0r -= x2r;
        x0i -= x2i;
        a[j + 4] = wk2r * x0r - wk2i * x0i;
        a[j + 5] = wk2r * x0i + wk2i * x0r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j + 2] = wk1r * x0r - wk1i * x0i;
        a[j + 3] = wk1r * x0i + wk1i * x0r;
        x0r = x1r + x3i;
        x0i = x1i - x3r;
        a[j + 6] = wk3r * x0r - wk3i * x0i;
        a[j + 7] = wk3r * x0i + wk3i * x0r;
        // The second block's 2θ twiddle is wk2 turned by 90°, i.e. (−wk2i, wk2r). That is why wk3
        // uses wk2r where the first block used wk2i, and why a[j+12..13] are multiplied by that
        // rotated value.
        wk1r = w[k2 + 2];
        wk1i = w[k2 + 3];
        wk3r = wk1r - 2 * wk2r * wk1i;
        wk3i = 2 * wk2r * wk1r - wk1i;
        x0r = a[j + 8] + a[j + 10];
        x0i = a[j + 9] + a[j + 11];
        x1r = a[j + 8] - a[j + 10];
        x1i = a[j + 9] - a[j + 11];
        x2r = a[j + 12] + a[j + 14];
        x2i = a[j + 13] + a[j + 15];
        x3r = a[j + 12] - a[j + 14];
        x3i = a[j + 13] - a[j + 15];
        a[j + 8] = x0r + x2r;
        a[j + 9] = x0i + x2i;
        x0r -= x2r;
        x0i -= x2i;
        a[j + 12] = -wk2i * x0r - wk2r * x0i;
        a[j + 13] = -wk2i * x0i + wk2r * x0r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j + 10] = wk1r * x0r - wk1i * x0i;
        a[j + 11] = wk1r * x0i + wk1i * x0r;
        x0r = x1r + x3i;
        x0i = x1i - x3r;
        a[j + 14] = wk3r * x0r - wk3i * x0i;
        a[j + 15] = wk3r * x0i + wk3i * x0r;
    }
}

VANTOR_KERNEL_INLINE void middleStage(int n, int l, double* a, const double* w)
{
    // m = 4l is the span of one radix-4 group at this stage; the groups at k and k + m share a
    // twiddle lookup, like firstStage's two blocks.
    const int m = l << 2;
    // The first group needs only unit and ±i twiddles.
    for (int j = 0; j < l; j += 2)
    {
        const int j1 = j + l;
        const int j2 = j1 + l;
        const int j3 = j2 + l;
        const double x0r = a[j] + a[j1];
        const double x0i = a[j + 1] + a[j1 + 1];
        const double x1r = a[j] - a[j1];
        const double x1i = a[j + 1] - a[j1 + 1];
        const double x2r = a[j2] + a[j3];
        const double x2i = a[j2 + 1] + a[j3 + 1];
        const double x3r = a[j2] - a[j3];
        const double x3i = a[j2 + 1] - a[j3 + 1];
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        a[j2] = x0r - x2r;
        a[j2 + 1] = x0i - x2i;
        a[j1] = x1r - x3i;
        a[j1 + 1] = x1i + x3r;
        a[j3] = x1r + x3i;
        a[j3 + 1] = x1i - x3r;
    }
    double wk1r = w[2];
    // The group at m uses the 45° forms of firstStage's second block.
    for (int j = m; j < l + m; j += 2)
    {
        const int j1 = j + l;
        const int j2 = j1 + l;
        const int j3 = j2 + l;
        double x0r = a[j] + a[j1];
        double x0i = a[j + 1] + a[j1 + 1];
        const double x1r = a[j] - a[j1];
        const double x1i = a[j + 1] - a[j1 + 1];
        const double x2r = a[j2] + a[j3];
        const double x2i = a[j2 + 1] + a[j3 + 1];
        const double x3r = a[j2] - a[j3];
        const double x3i = a[j2 + 1] - a[j3 + 1];
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        a[j2] = x2i - x0i;
        a[j2 + 1] = x0r - x2r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j1] = wk1r * (x0r - x0i);
        a[j1 + 1] = wk1r * (x0r + x0i);
        x0r = x3i + x1r;
        x0i = x3r - x1i;
        a[j3] = wk1r * (x0i - x0r);
        a[j3 + 1] = wk1r * (x0i + x0r);
    }
    int k1 = 0;
    const int m2 = 2 * m;
    // Each later pair of groups takes its twiddles from the table, with k1 advancing by 2 per
    // pair.
    for (int k = m2; k < n; k += m2)
    {
        k1 += 2;
        const int k2 = 2 * k1;
        const double wk2r = w[k1];
        const double wk2i = w[k1 + 1];
        wk1r = w[k2];
        double wk1i = w[k2 + 1];
        double wk3r = wk1r - 2 * wk2i * wk1i;
        double wk3i = 2 * wk2i * wk1r - wk1i;
        for (int j = k; j < l + k; j += 2)
        {
            const int j1 = j + l;
            const int j2 = j1 + l;
            const int j3 = j2 + l;
            double x0r = a[j] + a[j1];
            double x0i = a[j + 1] + a[j1 + 1];
            const double x1r = a[j] - a[j1];
            const double x1i = a[j + 1] - a[j1 + 1];
            const double x2r = a[j2] + a[j3];
            const double x2i = a[j2 + 1] + a[j3 + 1];
            const double x3r = a[j2] - a[j3];
            const double x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            x0r -= x2r;
            x0i -= x2i;
            a[j2] = wk2r * x0r - wk2i * x0i;
            a[j2 + 1] = wk2r * x0i + wk2i * x0r;
            x0r = x1r - x3i;
            x0i = x1i + x3r;
            a[j1] = wk1r * x0r - wk1i * x0i;
            a[j1 + 1] = wk1r * x0i + wk1i * x0r;
            x0r = x1r + x3i;
            x0i = x1i - x3r;
            a[j3] = wk3r * x0r - wk3i * x0i;
            a[j3 + 1] = wk3r * x0i + wk3i * x0r;
        }
        wk1r = w[k2 + 2];
        wk1i = w[k2 + 3];
        wk3r = wk1r - 2 * wk2r * wk1i;
        wk3i = 2 * wk2r * wk1r - wk1i;
        for (int j = k + m; j < l + (k + m); j += 2)
        {
            const int j1 = j + l;
            const int j2 = j1 + l;
            const int j3 = j2 + l;
            double x0r = a[j] + a[j1];
            double x0i = a[j + 1] + a[j1 + 1];
            const double x1r = a[j] - a[j1];
            const double x1i = a[j + 1] - a[j1 + 1];
            const double x2r = a[j2] + a[j3];
            const double x2i = a[j2 + 1] + a[j3 + 1];
            const double x3r = a[j2] - a[j3];
            const double x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            x0r -= x2r;
            x0i -= x2i;
            a[j2] = -wk2i * x0r - wk2r * x0i;
            a[j2 + 1] = -wk2i * x0i + wk2r * x0r;
            x0r = x1r - x3i;
            x0i = x1i + x3r;
            a[j1] = wk1r * x0r - wk1i * x0i;
            a[j1 + 1] = wk1r * x0i + wk1i * x0r;
            x0r = x1r + x3i;
            x0i = x1i - x3r;
            a[j3] = wk3r * x0r - wk3i * x0i;
            a[j3 + 1] = wk3r * x0i + wk3i * x0r;
        }
    }
}

VANTOR_KERNEL_INLINE void complexForward(int n, double* a, const double* w)
{
    // n counts doubles, i.e. n/2 complex values. For n > 8 the first stage runs, then middle
    // stages with l = 8, 32, 128 … while 4l < n, and a final radix-4 pass follows if 4l = n, else
    // a radix-2 pass. n = 16: firstStage, then radix-2 with l = 8. n = 32: firstStage, then
    // radix-4 with l = 8. n = 8: radix-4 only; n = 4: radix-2 only.
    int l = 2;
    if (n > 8)
    {
        firstStage(n, a, w);
        l = 8;
        while ((l << 2) < n)
        {
            middleStage(n, l, a, w);
            l <<= 2;
        }
    }
    if ((l << 2) == n)
    {
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l;
            const int j2 = j1 + l;
            const int j3 = j2 + l;
            const double x0r = a[j] + a[j1];
            const double x0i = a[j + 1] + a[j1 + 1];
            const double x1r = a[j] - a[j1];
            const double x1i = a[j + 1] - a[j1 + 1];
            const double x2r = a[j2] + a[j3];
            const double x2i = a[j2 + 1] + a[j3 + 1];
            const double x3r = a[j2] - a[j3];
            const double x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            a[j2] = x0r - x2r;
            a[j2 + 1] = x0i - x2i;
            a[j1] = x1r - x3i;
            a[j1 + 1] = x1i + x3r;
            a[j3] = x1r + x3i;
            a[j3 + 1] = x1i - x3r;
        }
    }
    else
    {
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l;
            const double x0r = a[j] - a[j1];
            const double x0i = a[j + 1] - a[j1 + 1];
            a[j] += a[j1];
            a[j + 1] += a[j1 + 1];
            a[j1] = x0r;
            a[j1 + 1] = x0i;
        }
    }
}

// Runs the same stages and twiddles as complexForward. Its last stage equals complexForward's last
// stage followed by negating every imaginary part of the output, in both the radix-4 and radix-2
// forms.
VANTOR_KERNEL_INLINE void complexBackward(int n, double* a, const double* w)
{
    int l = 2;
    if (n > 8)
    {
        firstStage(n, a, w);
        l = 8;
        while ((l << 2) < n)
        {
            middleStage(n, l, a, w);
            l <<= 2;
        }
    }
    if ((l << 2) == n)
    {
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l;
            const int j2 = j1 + l;
            const int j3 = j2 + l;
            const double x0r = a[j] + a[j1];
            const double x0i = -a[j + 1] - a[j1 + 1];
            const double x1r = a[j] - a[j1];
            const double x1i = -a[j + 1] + a[j1 + 1];
            const double x2r = a[j2] + a[j3];
            const double x2i = a[j2 + 1] + a[j3 + 1];
            const double x3r = a[j2] - a[j3];
            const double x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i - x2i;
            a[j2] = x0r - x2r;
            a[j2 + 1] = x0i + x2i;
            a[j1] = x1r - x3i;
            a[j1 + 1] = x1i - x3r;
            a[j3] = x1r + x3i;
            a[j3 + 1] = x1i + x3r;
        }
    }
    else
    {
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l;
            const double x0r = a[j] - a[j1];
            const double x0i = -a[j + 1] + a[j1 + 1];
            a[j] += a[j1];
            a[j + 1] = -a[j + 1] - a[j1 + 1];
            a[j1] = x0r;
            a[j1 + 1] = x0i;
        }
    }
}

// ---- real <-> complex ------------------------------------------------------

VANTOR_KERNEL_INLINE void realForwardPost(int n, double* a, int nc, const double* c)
{
    // Turns the n/2-point complex transform of the pairs (x[2t], x[2t+1]) into the real spectrum,
    // correcting each bin j/2 together with its mirror at n − j. ks steps through the
    // halved-cosine table: n = 16 gives m = 8, nc = 4 and ks = 1, so j = 2, 4, 6 use kk = 1, 2, 3.
    const int m = n >> 1;
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        // With c[k] = ½·cos(kπ/(2nc)), this gives (wkr, wki) = ((1 − sin θ)/2, (cos θ)/2) for θ =
        // 2π·(j/2)/n; n = 16, j = 2 gives θ = π/8.
        const double wkr = 0.5 - c[nc - kk];
        const double wki = c[kk];
        const double xr = a[j] - a[k];
        const double xi = a[j + 1] + a[k + 1];
        const double yr = wkr * xr - wki * xi;
        const double yi = wkr * xi + wki * xr;
        // The bin and its mirror take the correction with opposite signs on the real part and the
        // same sign on the imaginary part.
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}

// Undoes realForwardPost's combination with the sine term's sign reversed (+wki·xi in yr, −wki·xr
// in yi).
VANTOR_KERNEL_INLINE void realBackwardPre(int n, double* a, int nc, const double* c)
{
    // The loop skips bin 0 and the middle bin m/2, so this flip and the one after the loop give
    // their imaginary parts the same negation the loop applies to the others.
    a[1] = -a[1];
    const int m = n >> 1;
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const double wkr = 0.5 - c[nc - kk];
        const double wki = c[kk];
        const double xr = a[j] - a[k];
        const double xi = a[j + 1] + a[k + 1];
        const double yr = wkr * xr + wki * xi;
        const double yi = wkr * xi - wki * xr;
        a[j] -= yr;
        // Unlike realForwardPost's a[j+1] −= yi, this negates the result, so complexBackward
        // receives conjugated values.
        a[j + 1] = yi - a[j + 1];
        a[k] += yr;
        a[k + 1] = yi - a[k + 1];
    }
    a[m + 1] = -a[m + 1];
}

} // namespace

// Exposed for table building: with n as the twiddle count, it reorders the table's (cos, sin)
// pairs.
void bitReverseOrder(int n, int* ip, double* a)
{
    bitReverse(n, ip, a);
}

// n = 2 needs only the DC/Nyquist step; n = 4 needs one complex pass over two values with no
// permutation; larger sizes run the full chain.
void realForwardTransform(int n, double* a, int* ip, const double* w)
{
    const int nw = n >> 2;
    if (n > 4)
    {
        // ip + 2 skips the two table sizes stored at the front.
        bitReverse(n, ip + 2, a);
        complexForward(n, a, w);
        realForwardPost(n, a, nw, w + nw);
    }
    else if (n == 4)
    {
        complexForward(n, a, w);
    }
    // Complex value 0 holds Σ of even samples in a[0] and Σ of odd samples in a[1]; their sum is
    // the DC value and their difference the Nyquist value. For x = (3, 1): a becomes (4, 2).
    const double xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
}

// Runs realForwardTransform's steps backwards: split DC and Nyquist, undo the post-processing,
// permute, then the complex pass.
void realInverseTransform(int n, double* a, int* ip, const double* w)
{
    const int nw = n >> 2;
    // From a[0] = DC and a[1] = Nyquist this recovers Σ odd in a[1] and Σ even in a[0]: (4, 2)
    // gives (3, 1).
    a[1] = 0.5 * (a[0] - a[1]);
    a[0] -= a[1];
    if (n > 4)
    {
        realBackwardPre(n, a, nw, w + nw);
        bitReverse(n, ip + 2, a);
        complexBackward(n, a, w);
    }
    else if (n == 4)
    {
        complexForward(n, a, w);
    }
}

VANTOR_KERNEL_BUILD_END
