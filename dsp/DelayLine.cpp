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

DelayLine<float>::DelayLine(int maximumDelay, float rate) : sampleRate(rate)
{
    const int m = std::clamp(maximumDelay, 1, maximumDelaySamples);
    bufferSize = 2 * m;
    buffer.reset(new float[size_t(bufferSize)]());
    readPosition = 0;
    writePosition = m;
    delay = m;
    delayMilliseconds = static_cast<float>(m) * 1000.0f / sampleRate;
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

void DelayLine<float>::process(const float* input, float* output, int count)
{
    if (processFunction == &DelayLine::mixingDelay)
    {
        for (int i = 0; i < count; ++i)
            output[i] = mixingDelay(*this, input[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        output[i] = processFunction(*this, input[i]);
}

void DelayLine<float>::reset()
{
    std::memset(buffer.get(), 0, sizeof(float) * size_t(bufferSize));
    writePosition = delay;
    readPosition = 0;
}

void DelayLine<float>::copyStateFrom(const DelayLine& other)
{
    if (&other == this || other.bufferSize != bufferSize)
        return;
    readPosition = other.readPosition;
    writePosition = other.writePosition;
    std::memcpy(buffer.get(), other.buffer.get(), sizeof(float) * size_t(bufferSize));
}

void DelayLine<float>::setDelay(int samples, bool mayGrow)
{
    int d = std::clamp(samples, 0, maximumDelaySamples);
    if (d >= bufferSize)
    {
        if (mayGrow)
        {
            int newSize = bufferSize;
            while (newSize <= d)
                newSize *= 2;
            buffer.reset(new float[size_t(newSize)]());
            bufferSize = newSize;
            writePosition = delay;
        }
        else
        {
            d = bufferSize - 1;
        }
    }
    delay = d;
    readPosition = writePosition - d;
    if (readPosition < 0)
        readPosition += bufferSize;
}

int DelayLine<float>::samplesForMilliseconds(float ms) const
{
    return nearestSampleCount(ms * sampleRate / 1000.0f);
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
            const int d = index == 0 ? samplesForMilliseconds(value)
                                     : static_cast<int>(std::clamp(value, 0.0f, float(maximumDelaySamples)));
            setDelay(d, mayGrow);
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
    setDelay(d, true);
}

} // namespace Vantor
