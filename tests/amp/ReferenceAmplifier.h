/*
 * A bit-exact reference for the amplifier head, built from plain per-stage loops. The preamp
 * passes a block through each filter and then through a loop of valve stages. Each stage keeps a
 * Record: its high-pass coupling state and its cathode voltage, carried from one sample to the
 * next and from one block to the next. The power amplifier filters the block, applies input gain,
 * then runs a push-pull valve pair, the compressor, a resonance crossfade and output gain. Head
 * chains the overdrive, preamp and power amp in place in one buffer and maps the head's parameter
 * indices onto theirs. Each constructor sets its knobs once before its reset, so later blocks
 * start from that state.
 */
#pragma once

// The amplifier models written out stage after stage, the straightforward way:
// each filter over the whole block through its own block form, each valve
// stage over the whole block in a loop of its own, the compressor as written
// out (dsp/WrittenOutCompressor.h), the resonance through a scratch buffer and
// the vector crossfade. The formulas are the circuit's, written here again;
// only the filters, the valve tables and the overdrive pedal are the
// product's own. The block loops of the models must give the same samples to
// the bit.

#include "amp/ValveCurveTables.h"
#include "amp/head/RovaAmplifier.h"
#include "amp/poweramp/KRV1Filter.h"
#include "amp/preamp/SloFilter.h"
#include "amp/preamp/SloTonestack.h"
#include "dsp/FilterParameterChangeSmoother.h"
#include "dsp/VectorOperations.h"
#include "dsp/WrittenOutCompressor.h"
#include "framework/SpecializedAudioProcessor.h"

#include <cmath>
#include <vector>

namespace reference
{

using namespace Vantor;
namespace Tables = ValveCurveTables;

// One-pole high-pass coefficient shared by every coupling stage; at 44100 Hz, fs / 62.831853 ≈
// 701.87, so a ≈ 701.87 / 702.87 ≈ 0.99858.
inline double couplingCoefficient(double fs)
{
    return (fs / 62.831853) / (fs / 62.831853 + 1.0);
}

// A preamplifier stage's record.
struct Record
{
    // x1 and y1 are the last input and output of couple, a its coefficient, T the sample period
    // and vk the cathode voltage; all carry over between samples and between blocks.
    double x1 = 0.0, y1 = 0.0, a = 0.0, T = 0.0, vk = 0.0;

    // First-order high-pass y = a (u - x1 + y1), then scaled; it updates its own state, so it must
    // run exactly once per sample, in sample order.
    double couple(double u, double gain)
    {
        const double y = (u - x1 + y1) * a;
        x1 = u;
        y1 = y;
        return y * gain;
    }
};

// k1 to k6 drive the grid-current branch of cathodeStage; vb and rp are read only when voltage is
// negative.
struct CathodeConstants
{
    double k1, k2, k3, k4, k5, k6, vb, rp, gain;
    Tables::Preamp plate;
    int voltage; // index of the plate-voltage curve, or -1 for the load line
};

// stage1 and stage2 use the load line (voltage -1, vb and rp set); stage4A and stage4B read a
// plate-voltage curve, so their zero vb and rp go unused.
const CathodeConstants stage1{1.403973e11, 5.374356e13,
                              5.61589e8,   1.4662e10,
                              1.780662e-9, 1.36986301369863e-05,
                              308.679183,  161268.603875,
                              1.083978,    Tables::Preamp::stage1Plate,
                              -1};
const CathodeConstants stage2{9.039275e11,
                              2.101306e15,
                              3.61571e9,
                              9.168e10,
                              2.765709e-10,
                              2.1276595744681e-06,
                              342.949165,
                              95430.573245,
                              1.026164,
                              Tables::Preamp::stage2Plate,
                              -1};
const CathodeConstants stage4A{6.104712e11,
                               9.63444e14,
                               2.441885e9,
                               6.207879e10,
                               4.095198e-10,
                               3.1504354881139e-06,
                               0.0,
                               0.0,
                               1.004812,
                               Tables::Preamp::stage4APlate,
                               static_cast<int>(Tables::Preamp::stage4AVoltage)};
const CathodeConstants stage4B{3.796812e11,
                               3.763365e14,
                               1.518725e9,
                               3.879879e10,
                               6.584472e-10,
                               5.0654344059341e-06,
                               0.0,
                               0.0,
                               1.002802,
                               Tables::Preamp::stage4BPlate,
                               static_cast<int>(Tables::Preamp::stage4BVoltage)};

// Grid current, plate current, cathode step and plate voltage of a cathode-coupled stage.
inline double cathodeStage(const CathodeConstants& c, Record& r, double x)
{
    // Above the cathode voltage the grid is pulled down by the square-root term and grid current
    // ig flows; below it the grid follows x and ig is zero.
    double g, ig;
    if (x >= r.vk)
    {
        const double w = (x - r.vk) * c.k1 + c.k2;
        g = (2000.0 * std::sqrt(w) + r.vk * c.k3 - c.k4) * c.k5;
        ig = (x - g) * c.k6;
    }
    else
    {
        g = x;
        ig = 0.0;
    }
    // The plate current uses the previous sample's vk, and the new vk is then stepped forward by T
    // from the summed currents; the output voltage below uses the new vk, so this order is part of
    // the bit-exact match.
    const double ip = Tables::preamp(c.plate).evaluate(g - r.vk);
    const double vk = ((ip + ig) - r.vk * 0.000556) * 1000000.0 * r.T + r.vk;
    r.vk = vk;
    // Load line: supply minus drop across rp, lifted by the cathode; otherwise the plate voltage
    // comes straight from its table at the new grid-to-cathode voltage.
    const double u = c.voltage < 0 ? (c.vb - ip * c.rp) + vk
                                   : Tables::preamp(static_cast<Tables::Preamp>(c.voltage)).evaluate(g - vk);
    return r.couple(u, c.gain);
}

// A stage with no cathode feedback: table lookup, then coupling and gain.
inline double plainStage(Tables::Preamp curve, double gain, Record& r, double x)
{
    return r.couple(Tables::preamp(curve).evaluate(x), gain);
}

// The preamplifier, stage after stage. Its rest is taken from the model's
// stages (their own tests check it).
struct Preamp
{
    using GainSmoother = SloPreamp::GainSmoother;
    using ToneSmoother = SloPreamp::ToneStackSmoother;

    // r* are live state; rest* keep the model's rest values so reset can restore them.
    Record r1, r2, r3, r4A, r4B, r5;
    Record rest1, rest2, rest3, rest4A, rest4B, rest5;
    SloFilter1 f1;
    GainSmoother f2;
    SloFilter3 f3;
    SloFilter4 f4;
    ToneSmoother tone;
    bool modeB = false;
    bool active = true;

    Preamp(const SloPreamp& model, float rate)
        : f1(rate, 5000.0),
          f2(new SloFilter2(rate, 48672.566371681416), rate),
          f3(rate, 38461.53846153846),
          f4(rate, 97416.43457637278),
          tone(new SloTonestack(rate, 2887.243546690913), rate)
    {
        // The rest records are copied before setRate, so they hold a = 0 and T = 0; reset copies
        // only x1, y1 and vk, so the live a and T survive.
        rest1 = restOf(model.getStage1());
        rest2 = restOf(model.getStage2());
        rest3 = restOf(model.getStage3());
        rest4A = restOf(model.getStage4A());
        rest4B = restOf(model.getStage4B());
        rest5 = restOf(model.getStage5());
        r1 = rest1, r2 = rest2, r3 = rest3, r4A = rest4A, r4B = rest4B, r5 = rest5;
        setRate(rate);
        // As the model's construction leaves its glides: every knob set once.
        f2.setTarget(0, 0.5f);
        for (int i = 0; i < 4; ++i)
            tone.setTarget(i, 0.5f);
    }

    static Record restOf(const SloCathodeStage& stage)
    {
        Record r;
        r.x1 = stage.restX1;
        r.vk = stage.restVk;
        return r;
    }

    static Record restOf(const SloPlainStage& stage)
    {
        Record r;
        r.x1 = stage.restX1;
        return r;
    }

    // Every record gets the same coefficient and period; the filters are reconfigured for the new
    // rate too.
    void setRate(float rate)
    {
        const double fs = rate;
        for (Record* r : {&r1, &r2, &r3, &r4A, &r4B, &r5})
        {
            r->a = couplingCoefficient(fs);
            r->T = 1.0 / fs;
        }
        f1.setSampleRate(rate);
        f2.setSampleRate(rate);
        f3.setSampleRate(rate);
        f4.setSampleRate(rate);
        tone.setSampleRate(rate);
    }

    void reset()
    {
        auto restore = [](Record& r, const Record& rest)
        {
            r.x1 = rest.x1;
            r.y1 = 0.0;
            r.vk = rest.vk;
        };
        restore(r1, rest1), restore(r2, rest2), restore(r3, rest3);
        restore(r4A, rest4A), restore(r4B, rest4B), restore(r5, rest5);
        f1.reset(), f2.reset(), f3.reset(), f4.reset(), tone.reset();
    }

    // The model's parameter hook, written out.
    void setParameter(int index, float value)
    {
        // Index 0 switches the stage (on at 0.5 and above), 1 the gain smoother, 2 to 5 the tone
        // slots 0 to 3, 6 the mode; any other index is ignored.
        if (index == 0)
            active = value >= 0.5f;
        else if (index == 1)
            f2.setTarget(0, value);
        else if (index >= 2 && index <= 5)
            tone.setTarget(index - 2, value);
        else if (index == 6)
            modeB = value >= 0.5f;
    }

    void process(const double* in, double* out, int n)
    {
        // Switched off, the block passes through unchanged and no state advances.
        if (!active)
        {
            std::copy(in, in + n, out);
            return;
        }
        f1.processBlock(in, out, n);
        for (int i = 0; i < n; ++i)
            out[i] = cathodeStage(stage1, r1, out[i]);
        f2.processBlock(out, out, n);
        for (int i = 0; i < n; ++i)
            out[i] = cathodeStage(stage2, r2, out[i]);
        f3.processBlock(out, out, n);
        for (int i = 0; i < n; ++i)
            out[i] = plainStage(Tables::Preamp::stage3, 1.339482, r3, out[i]);
        f4.processBlock(out, out, n);
        for (int i = 0; i < n; ++i)
            out[i] = modeB ? cathodeStage(stage4B, r4B, out[i]) : cathodeStage(stage4A, r4A, out[i]);
        // Fixed level trims between stages; changing them shifts every later valve stage's
        // operating point.
        applyGain(0.022, out, n);
        for (int i = 0; i < n; ++i)
            out[i] = plainStage(Tables::Preamp::stage5, 1.048091, r5, out[i]);
        tone.processBlock(out, out, n);
        applyGain(0.025, out, n);
    }
};

// The power amplifier, stage after stage, with its own pairs and compressor.
struct PowerAmp
{
    using Smoother = KRV1::FilterSmoother;
    // Per-valve-type grid offset added to the bias, indexed by type.
    static constexpr double offsets[6] = {0.0, 0.0, -12.0, 8.0, 45.0, 0.0};

    Smoother filter;
    SpeakerResonanceFilter<double> resonance{44100.0f};
    // One coupling state per valve type, so a type change resumes that type's own history.
    double x1[6] = {}, y1[6] = {};
    double a = 0.0;
    double bias = -60.0;
    int type = 0;
    double inputGain = 1.0, outputGain = 1.0, mix = 0.0;
    // The sag: threshold 11.098 dB, knee 64 dB.
    double sag = 0.0;
    WrittenOutCompressor compressor{11.098, 1.0, 64.0, 0.0, 0.0};
    float rate;
    bool active = true;
    std::vector<double> scratch;

    // The member initialiser sets rate before setParameter(6) reads it; setRate then recomputes
    // the detector coefficient, and rest primes the valve pairs.
    explicit PowerAmp(float sampleRate) : filter(new KRV1Filter(sampleRate), sampleRate), rate(sampleRate)
    {
        // As the model's construction leaves it: feedback gliding to 1.
        filter.setTarget(3, 1.0f);
        setParameter(1, 0.833f);
        setParameter(6, 0.0f);
        setParameter(10, 0.5f);
        setRate(sampleRate);
        rest();
    }

    // With sag 0 the time is 200 × 0.00022 × 1000 = 44 ms; at 44100 Hz this gives 1 - exp(-1000 /
    // (44100 × 44)) ≈ 0.000515.
    static double detectorCoefficient(float fs, double ms) { return 1.0 - std::exp(-1000.0 / (double(fs) * ms)); }

    void setRate(float fs)
    {
        rate = fs;
        a = couplingCoefficient(fs);
        filter.setSampleRate(fs);
        resonance.setSampleRate(fs);
        const double ms = ((sag * 100.0 + 200.0) * 0.00022) * 1000.0;
        compressor.attack = compressor.release = detectorCoefficient(fs, ms);
    }

    // Primes x1 with the pair's output at zero input, so the first pushPull sample sees no step
    // through the high-pass.
    void rest()
    {
        for (int k = 0; k < 6; ++k)
        {
            x1[k] = Tables::powerValve(k, 0).evaluate(0.0 + bias + offsets[k]) -
                    Tables::powerValve(k, 1).evaluate(-1.020117 * 0.0 + bias + offsets[k]);
            y1[k] = 0.0;
        }
    }

    void reset()
    {
        rest();
        filter.reset();
        resonance.reset();
        compressor.level = 0.0;
    }

    // Maps 0 to 1 onto -18 to +18 dB, computed in float: 0.5 gives 1; 0.833 gives about 11.99 dB,
    // a factor near 3.98.
    static double dB(float normalised) { return std::pow(10.0f, (-18.0f + normalised * 36.0f) * 0.05f); }

    void setParameter(int index, float v)
    {
        switch (index)
        {
            case 0:
                active = v >= 0.5f;
                break;
            case 1:
                inputGain = dB(v);
                break;
            case 2:
            case 3:
            case 4:
            case 5:
                filter.setTarget(index - 2, v);
                break;
            case 6:
                sag = v;
                compressor.ratio = 1.0 / (sag * 0.25 + 1.0);
                compressor.attack = compressor.release =
                    detectorCoefficient(rate, ((sag * 100.0 + 200.0) * 0.00022) * 1000.0);
                break;
            case 7:
                mix = v;
                break;
            case 8:
                // Bias runs from -60 at 0 to -30 at 1.
                bias = v * 30.0 - 60.0;
                break;
            case 9:
                // Truncates v × 6 and clamps it, so v = 1 (6) selects type 5.
                type = std::min(5, std::max(0, static_cast<int>(v * 6.0f)));
                break;
            case 10:
                outputGain = dB(v);
                break;
            default:
                break;
        }
    }

    // The second valve sees the input inverted and scaled by -1.020117; the difference of the two
    // currents goes through this type's coupling high-pass.
    double pushPull(double x)
    {
        const int k = type;
        const double in1 = x + bias + offsets[k];
        const double in2 = -1.020117 * x + bias + offsets[k];
        const double d = Tables::powerValve(k, 0).evaluate(in1) - Tables::powerValve(k, 1).evaluate(in2);
        const double y = (d - x1[k] + y1[k]) * a;
        x1[k] = d;
        y1[k] = y;
        return y;
    }

    void process(const double* in, double* out, int n)
    {
        if (!active)
        {
            std::copy(in, in + n, out);
            return;
        }
        filter.processBlock(in, out, n);
        applyGain(inputGain, out, n);
        for (int i = 0; i < n; ++i)
            out[i] = pushPull(out[i]);
        for (int i = 0; i < n; ++i)
            out[i] = compressor.process(out[i]);
        // The resonance writes into scratch, and mix blends it with the compressed signal back
        // into out.
        scratch.resize(static_cast<size_t>(n));
        resonance.processBlock(out, scratch.data(), n);
        crossfade(mix, scratch.data(), out, out, n);
        applyGain(outputGain * 0.01, out, n);
    }
};

// The head: a pedal set up as the head sets it up, then the two references.
struct Head
{
    // Built at 44100 Hz and moved to the real rate at the end of the Head constructor.
    DuskmawODModel overdrive{"Duskmaw", 44100.0f};
    Preamp preamp;
    PowerAmp power;
    bool active = true;

    Head(RovaAmplifier& model, float rate) : preamp(model.getPreamp(), rate), power(rate)
    {
        // knobs is indexed by pedal parameter; indices 1 to 6, 8 and 7 are set in that order, and
        // index 0 is set afterwards.
        const float knobs[] = {0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (int i : {1, 2, 3, 4, 5, 6, 8, 7})
            overdrive.setParameter(i, knobs[i]);
        // The head's first pass over its own parameters, then its reset.
        overdrive.setParameter(0, 0.0f);
        overdrive.setParameter(8, 0.0f);
        overdrive.setParameter(7, 0.0f);
        power.setParameter(8, 0.5f);
        // The overdrive and power amp are reset before the overdrive's rate is set; the preamp is
        // not reset here.
        overdrive.reset();
        power.reset();
        overdrive.setSampleRate(rate);
    }

    void setBlockSize(int n) { overdrive.setBlockSize(n); }

    void reset()
    {
        overdrive.reset();
        preamp.reset();
        power.reset();
    }

    void setRate(float rate)
    {
        overdrive.setSampleRate(rate);
        preamp.setRate(rate);
        power.setRate(rate);
    }

    // The head's own mapping, written out.
    void setParameter(int index, float v)
    {
        // Index 0 switches the head; 1 to 3 go to the pedal (its 0, 8, 7); 4 and 5 to the preamp's
        // switch and mode; 6 to 10 to preamp slots 1 to 5; 11 to 19 to power slots 0 to 8; 21 to
        // the power amp's output gain.
        if (index == 0)
            active = v >= 0.5f;
        else if (index == 1)
            overdrive.setParameter(0, v);
        else if (index == 2)
            overdrive.setParameter(8, v);
        else if (index == 3)
            overdrive.setParameter(7, v);
        else if (index == 4)
            preamp.setParameter(0, v);
        else if (index == 5)
            preamp.setParameter(6, v);
        else if (index >= 6 && index <= 10)
            preamp.setParameter(index - 5, v);
        else if (index >= 11 && index <= 19)
            power.setParameter(index - 11, v);
        else if (index == 20)
        {
            // Writes type directly rather than through the power amp's index 9: v × 3 truncated,
            // with 3 (v = 1) held at 2, so the head reaches only types 0 to 2.
            const int k = static_cast<int>(v * 3.0f);
            power.type = k >= 3 ? 2 : k;
        }
        else if (index == 21)
            power.setParameter(10, v);
    }

    void process(const double* in, double* out, int n)
    {
        if (!active)
        {
            std::copy(in, in + n, out);
            return;
        }
        // The three stages run in place on out, in this order.
        overdrive.process(const_cast<double*>(in), out, n);
        preamp.process(out, out, n);
        power.process(out, out, n);
    }
};

} // namespace reference
