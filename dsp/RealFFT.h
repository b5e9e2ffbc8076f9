#pragma once

#include <cstddef>
#include <memory>

namespace Vantor
{

// Real-input FFT of one power-of-two size in single precision, run by FFTW.
// Spectrum layout for size n: n/2 + 1 bins k = 0 .. n/2, each (re, im) in
// adjacent floats, re = Σ x[j]·cos(2πjk/n), im = −Σ x[j]·sin(2πjk/n) (the usual
// DFT with kernel e^(−2πijk/n)). The inverse takes the same layout and leaves
// out the 1/n normalisation.
//
// FFTW's planner is not thread-safe and plans cost far more than transforms:
// one pair of plans per size is made for the whole process, under a lock, the
// first time any transform asks for that size, and kept until exit. The
// planner is the library's, shared with every other user of it in the process
// (the host, other plug-ins), so when this library is loaded FFTW is told to
// guard its planner with its own process-wide lock, which theirs go through
// too.
// Running a plan is thread-safe, so transforms on different buffers may run
// at once.
// Plans are made with FFTW_ESTIMATE, which picks the same algorithm on every run
// of the same processor, so the output is reproducible.
class RealFFT
{
public:
    // Every buffer a transform reads or writes is 64-byte aligned (the plans
    // are made with such buffers, and FFTW requires the same alignment where
    // they run). Zero-filled.
    class Buffer
    {
    public:
        Buffer() = default;
        explicit Buffer(int numFloats);
        float* data() const { return storage.get(); }
        int size() const { return count; }

    private:
        struct Release
        {
            void operator()(float* p) const noexcept;
        };
        std::unique_ptr<float, Release> storage;
        int count = 0;
    };

    // Spectra are held as this many floats: 2·(n/2 + 1) rounded up to a whole
    // 64-byte unit, so spectra can be laid out one after another in a Buffer
    // and each stays aligned.
    static int spectrumStride(int n);

    // n must be a power of two of at least 2; any other size leaves the
    // transform empty (size 0), and transforms of an empty one do nothing.
    // Control thread: may make the plans. Throws std::bad_alloc when FFTW
    // cannot make them.
    void setSize(int n);
    int getSize() const { return size; }

    // n real values in, n/2 + 1 bins out; input and spectrum are distinct.
    void forward(const float* input, float* spectrum) const;
    // n/2 + 1 bins in (overwritten: FFTW's inverse real transform uses its
    // input as working space), n real values out.
    void inverse(float* spectrum, float* output) const;

    struct Plans;

private:
    const Plans* plans = nullptr;
    int size = 0;
};

} // namespace Vantor
