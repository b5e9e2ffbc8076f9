#include "dsp/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor
{

namespace
{
// Nearest whole number of a float that may come from outside: non-finite
// values give 0, the rest is held inside the delay range first.
int nearestSampleCount(float v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, 0.0f, float(DelayLine<float>::maximumDelaySamples));
    return static_cast<int>(std::lround(v));
}
} // namespace

DelayLine<float>::DelayLine(int maximumDelay, float rate, Buffer kind) : sampleRate(rate)
{
    const int m = std::clamp(maximumDelay, 1, maximumDelaySamples);
    if (kind == Buffer::allocated)
    {
        bufferSize = 2 * m;
        buffer = new float[size_t(bufferSize)]();
    }
    else
    {
        processFunction = &DelayLine::silentDelay;
    }
    reservedSize = bufferSize;
    readPosition = 0;
    writePosition = kind == Buffer::allocated ? m : 0;
    delay = m;
    delayMilliseconds = static_cast<float>(m) * 1000.0f / rate;
}

DelayLine<float>::~DelayLine()
{
    delete[] buffer;
    freeRetired();
    if (Storage* s = incoming.exchange(nullptr, std::memory_order_acquire))
    {
        delete[] s->samples;
        delete s;
    }
}

float DelayLine<float>::mixingDelay(DelayLine& line, float x)
{
    line.buffer[size_t(line.writePosition)] = x;
    const float delayed = line.buffer[size_t(line.readPosition)];
    if (++line.readPosition == line.bufferSize)
        line.readPosition = 0;
    if (++line.writePosition == line.bufferSize)
        line.writePosition = 0;
    const float m = line.mix.load();
    return (1.0f - m) * x + m * delayed;
}

float DelayLine<float>::silentDelay(DelayLine& line, float x)
{
    // The delayed sample of a zeroed buffer, bit for bit.
    const float m = line.mix.load();
    return (1.0f - m) * x + m * 0.0f;
}

void DelayLine<float>::process(const float* input, float* output, int count)
{
    if (processFunction == &DelayLine::mixingDelay)
    {
        processMixingDelay(input, output, count);
        return;
    }
    if (processFunction == &DelayLine::silentDelay)
    {
        // The mixing delay's arithmetic with the zero a fresh buffer holds.
        const float m = mix.load();
        const float keep = 1.0f - m;
        const float delayedPart = m * 0.0f;
        for (int i = 0; i < count; ++i)
            output[i] = keep * input[i] + delayedPart;
        return;
    }
    for (int i = 0; i < count; ++i)
        output[i] = processFunction(*this, input[i]);
}

void DelayLine<float>::processMixingDelay(const float* input, float* output, int count)
{
    // The per-sample mixing delay with the positions in locals and the mix
    // read once per block. Runs between wrap points need no index test; each
    // sample is written before the delayed one is read (a delay of 0 reads
    // the sample itself).
    const float m = mix.load();
    const float keep = 1.0f - m;
    float* const data = buffer;
    const int size = bufferSize;
    int write = writePosition;
    int read = readPosition;
    // A call of a sample or three (a host's short blocks) goes one sample at
    // a time: the vector loop's set-up would cost more than its work.
    if (count < 4)
    {
        for (int i = 0; i < count; ++i)
        {
            const float x = input[i];
            data[write] = x;
            output[i] = keep * x + m * data[read];
            if (++write == size)
                write = 0;
            if (++read == size)
                read = 0;
        }
        count = 0;
    }
    for (int i = 0; i < count;)
    {
        const int run = std::min(count - i, std::min(size - write, size - read));
        float* const w = data + write;
        const float* const r = data + read;
        for (int j = 0; j < run; ++j)
        {
            const float x = input[i + j];
            w[j] = x;
            output[i + j] = keep * x + m * r[j];
        }
        i += run;
        write += run;
        read += run;
        if (write == size)
            write = 0;
        if (read == size)
            read = 0;
    }
    writePosition = write;
    readPosition = read;
}

void DelayLine<float>::reset()
{
    if (buffer != nullptr)
        std::memset(buffer, 0, sizeof(float) * size_t(bufferSize));
    writePosition = bufferSize > 0 ? delay % bufferSize : 0;
    readPosition = 0;
}

void DelayLine<float>::copyStateFrom(const DelayLine& other)
{
    if (&other == this || other.bufferSize != bufferSize)
        return;
    readPosition = other.readPosition;
    writePosition = other.writePosition;
    if (buffer != nullptr)
        std::memcpy(buffer, other.buffer, sizeof(float) * size_t(bufferSize));
}

int DelayLine<float>::grownSize(int size, int d)
{
    long long newSize = std::max(size, 1);
    while (newSize <= d)
        newSize *= 2;
    return static_cast<int>(std::min<long long>(newSize, 2LL * maximumDelaySamples));
}

void DelayLine<float>::installBuffer(float* samples, int newSize, int d)
{
    delete[] buffer;
    buffer = samples;
    // Contents dropped; the write position is the previous delay where that
    // fits (a line without a buffer had nothing to keep).
    writePosition = delay < newSize ? delay : 0;
    bufferSize = newSize;
    processFunction = &DelayLine::mixingDelay;
    delay = d;
    readPosition = writePosition - d;
    if (readPosition < 0)
        readPosition += bufferSize;
}

void DelayLine<float>::setDelay(int samples, bool mayGrow)
{
    int d = std::clamp(samples, 0, maximumDelaySamples);
    if (d < bufferSize)
    {
        delay = d;
        readPosition = writePosition - d;
        if (readPosition < 0)
            readPosition += bufferSize;
        return;
    }
    if (mayGrow)
    {
        const int newSize = grownSize(bufferSize, d);
        installBuffer(new float[size_t(newSize)](), newSize, d);
        reservedSize = std::max(reservedSize.load(), newSize);
        return;
    }
    // Audio side: a buffer the control side reserved, if any.
    if (Storage* s = incoming.exchange(nullptr, std::memory_order_acq_rel))
    {
        if (s->size > bufferSize)
        {
            float* const previous = buffer;
            const int previousSize = bufferSize;
            buffer = nullptr; // installBuffer frees nothing: the control side does
            installBuffer(s->samples, s->size, std::min(d, s->size - 1));
            s->samples = previous;
            s->size = previousSize;
        }
        Storage* head = retired.load(std::memory_order_relaxed);
        do
            s->next = head;
        while (!retired.compare_exchange_weak(head, s, std::memory_order_release, std::memory_order_relaxed));
        if (d < bufferSize)
            return;
    }
    if (bufferSize == 0)
    {
        delay = d; // still no buffer: reads silence
        return;
    }
    d = bufferSize - 1;
    delay = d;
    readPosition = writePosition - d;
    if (readPosition < 0)
        readPosition += bufferSize;
}

void DelayLine<float>::freeRetired()
{
    Storage* s = retired.exchange(nullptr, std::memory_order_acquire);
    while (s != nullptr)
    {
        Storage* const next = s->next;
        delete[] s->samples;
        delete s;
        s = next;
    }
}

void DelayLine<float>::reserve(int samples)
{
    freeRetired();
    const int d = std::clamp(samples, 0, maximumDelaySamples);
    const int reserved = reservedSize;
    if (d < reserved)
        return;
    const int newSize = grownSize(reserved, d);
    Storage* const s = new Storage{new float[size_t(newSize)](), newSize, nullptr};
    // An older reservation the audio side has not taken is replaced.
    if (Storage* old = incoming.exchange(s, std::memory_order_acq_rel))
    {
        delete[] old->samples;
        delete old;
    }
    reservedSize = newSize;
}

int DelayLine<float>::samplesForMilliseconds(float ms) const
{
    return nearestSampleCount(ms * sampleRate / 1000.0f);
}

int DelayLine<float>::delayForParameter(int index, float value) const
{
    if (!std::isfinite(value))
        return 0;
    if (index == 0)
        return samplesForMilliseconds(value);
    if (index == 1)
        return static_cast<int>(std::clamp(value, 0.0f, float(maximumDelaySamples)));
    return 0;
}

void DelayLine<float>::setParameter(int index, float value, bool mayGrow)
{
    if (!std::isfinite(value))
        return;
    switch (index)
    {
        case 0:
        case 1:
        {
            setDelay(delayForParameter(index, value), mayGrow);
            delayMilliseconds = static_cast<float>(std::max(1, delay)) * 1000.0f / sampleRate;
            break;
        }
        case 2:
            mix.store(value);
            break;
        default:
            break;
    }
}

float DelayLine<float>::getParameter(int index) const
{
    switch (index)
    {
        case 0:
            return delayMilliseconds;
        case 1:
            return static_cast<float>(samplesForMilliseconds(delayMilliseconds));
        case 2:
            return getMix();
        default:
            return 0.0f;
    }
}

void DelayLine<float>::setSampleRate(float rate)
{
    if (rate == sampleRate || !std::isfinite(rate) || rate <= 0.0f)
        return;
    const int d = nearestSampleCount(static_cast<float>(delay) * 1000.0f / sampleRate * rate / 1000.0f);
    sampleRate = rate;
    // A line still without a buffer keeps none: its delay reads silence.
    if (bufferSize == 0)
        delay = d;
    else
        setDelay(d, true);
}

} // namespace Vantor
