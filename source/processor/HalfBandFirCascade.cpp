#include "processor/HalfBandFirCascade.h"

#include <cstring>

#include "engine/FastMath.h"

namespace
{
// One half-band filter in polyphase form: taps[j] is the framework's coefficient 2j, for j up to
// `half`; the coefficient at `half * 2 + 1` is `centre`, every other odd one is zero.
struct HalfBand
{
    std::vector<float> taps;
    float centre = 0.5f;
    int half = 0; // taps.size() - 1
    int order = 0;

    HalfBand (float width, float db)
    {
        auto design = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (width, db);
        order = (int) design->getFilterOrder();
        const float* c = design->getRawCoefficients();
        half = (order - 2) / 4;
        for (int j = 0; j <= half; ++j)
            taps.push_back (c[2 * j]);
        centre = c[2 * half + 1];
    }

    // Samples of the filtered phase's own history the filter reaches back.
    int span() const noexcept { return 2 * half + 1; }
};

// out[i] = sum over j of (line[i + j] + line[i + span - j]) x taps[j], j from 0 up: the
// framework's order of sums for each output, so each vector lane gives its bits (a multiply and an
// add, never fused). Four vectors of outputs at once keep the adder busy.
#if BRAKKOR_AVX2
BRAKKOR_AVX2_TARGET int symmetricOutputsAvx2 (const float* line, int length, const float* taps, int numTaps, int span,
                                              float* out) noexcept
{
    int i = 0;
    for (; i + 32 <= length; i += 32)
    {
        __m256 acc[4];
        for (auto& a : acc)
            a = _mm256_setzero_ps();
        for (int j = 0; j < numTaps; ++j)
        {
            const float* a = line + i + j;
            const float* b = line + i + span - j;
            const __m256 t = _mm256_set1_ps (taps[j]);
            for (int v = 0; v < 4; ++v)
                acc[v] = _mm256_add_ps (acc[v], _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a + 8 * v),
                                                                              _mm256_loadu_ps (b + 8 * v)), t));
        }
        for (int v = 0; v < 4; ++v)
            _mm256_storeu_ps (out + i + 8 * v, acc[v]);
    }
    for (; i + 8 <= length; i += 8)
    {
        __m256 acc = _mm256_setzero_ps();
        for (int j = 0; j < numTaps; ++j)
            acc = _mm256_add_ps (acc, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (line + i + j),
                                                                    _mm256_loadu_ps (line + i + span - j)),
                                                     _mm256_set1_ps (taps[j])));
        _mm256_storeu_ps (out + i, acc);
    }
    return i;
}
#endif

void symmetricFir (const float* line, int length, const HalfBand& filter, float* out) noexcept
{
    const float* taps = filter.taps.data();
    const int numTaps = (int) filter.taps.size();
    const int span = filter.span();

    int i = 0;
#if BRAKKOR_AVX2
    if (rigmath::useAvx2)
        i = symmetricOutputsAvx2 (line, length, taps, numTaps, span, out);
#endif
#if BRAKKOR_SSE2
    for (; i + 16 <= length; i += 16)
    {
        __m128 acc[4];
        for (auto& a : acc)
            a = _mm_setzero_ps();
        for (int j = 0; j < numTaps; ++j)
        {
            const float* a = line + i + j;
            const float* b = line + i + span - j;
            const __m128 t = _mm_set1_ps (taps[j]);
            for (int v = 0; v < 4; ++v)
                acc[v] = _mm_add_ps (acc[v], _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a + 4 * v), _mm_loadu_ps (b + 4 * v)), t));
        }
        for (int v = 0; v < 4; ++v)
            _mm_storeu_ps (out + i + 4 * v, acc[v]);
    }
#endif
    for (; i < length; ++i)
    {
        float acc = 0.0f;
        for (int j = 0; j < numTaps; ++j)
            acc = acc + (line[i + j] + line[i + span - j]) * taps[j];
        out[i] = acc;
    }
}

// Keeps the last `keep` samples of a line that holds keep + length, at its start.
void keepHistory (float* line, int keep, int length) noexcept
{
    std::memmove (line, line + length, sizeof (float) * (size_t) keep);
}
} // namespace

struct HalfBandFirCascade::Stage
{
    HalfBand up, down;
    int maxInput = 0;                   // samples at the stage's lower rate
    juce::AudioBuffer<float> buffer;    // the stage's samples at its higher rate
    juce::AudioBuffer<float> upLine;    // twice the input, after up.span() of history
    juce::AudioBuffer<float> downEven;  // the even samples going down, after down.span() of history
    juce::AudioBuffer<float> downOdd;   // the odd ones, after down.half + 1 of history
    std::vector<float> filtered;

    Stage (const StageDesign& d) : up (d.upWidth, d.upDb), down (d.downWidth, d.downDb) {}

    void init (int channels, int maxSamples)
    {
        maxInput = maxSamples;
        buffer.setSize (channels, 2 * maxSamples);
        upLine.setSize (channels, up.span() + maxSamples);
        downEven.setSize (channels, down.span() + maxSamples);
        downOdd.setSize (channels, down.half + 1 + maxSamples);
        filtered.assign ((size_t) maxSamples, 0.0f);
        reset();
    }

    void reset() noexcept
    {
        buffer.clear();
        upLine.clear();
        downEven.clear();
        downOdd.clear();
    }

    // The framework doubles the input and filters it with the half-band filter: the even outputs
    // are the symmetric phase, the odd ones the input `half` samples late, times the centre tap.
    void processUp (int channel, const float* input, int numSamples) noexcept
    {
        const int span = up.span();
        float* line = upLine.getWritePointer (channel);
        float* output = buffer.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            line[span + i] = 2 * input[i];
        symmetricFir (line, numSamples, up, filtered.data());
        for (int i = 0; i < numSamples; ++i)
        {
            output[2 * i] = filtered[(size_t) i];
            output[2 * i + 1] = line[span + i - up.half] * up.centre;
        }
        keepHistory (line, span, numSamples);
    }

    // The symmetric phase filters the even samples; the odd ones, half + 1 samples late, add
    // their centre tap last.
    void processDown (int channel, float* output, int numSamples) noexcept
    {
        const int span = down.span(), oddDelay = down.half + 1;
        const float* input = buffer.getReadPointer (channel);
        float* even = downEven.getWritePointer (channel);
        float* odd = downOdd.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            even[span + i] = input[2 * i];
            odd[oddDelay + i] = input[2 * i + 1];
        }
        symmetricFir (even, numSamples, down, output);
        for (int i = 0; i < numSamples; ++i)
            output[i] = output[i] + odd[i] * down.centre;
        keepHistory (even, span, numSamples);
        keepHistory (odd, oddDelay, numSamples);
    }
};

HalfBandFirCascade::HalfBandFirCascade (int channels, const StageDesign* designs, int numStages)
    : numChannels (channels)
{
    for (int s = 0; s < numStages; ++s)
        stages.push_back (std::make_unique<Stage> (designs[s]));
}

HalfBandFirCascade::~HalfBandFirCascade() = default;

void HalfBandFirCascade::initProcessing (int maxBlockSize)
{
    int samples = juce::jmax (1, maxBlockSize);
    for (auto& stage : stages)
    {
        stage->init (numChannels, samples);
        samples *= 2;
    }
}

void HalfBandFirCascade::reset() noexcept
{
    for (auto& stage : stages)
        stage->reset();
}

// Summed in single precision, stage by stage, as the framework sums it.
double HalfBandFirCascade::getLatencyInSamples() const noexcept
{
    float latency = 0.0f;
    int order = 1;
    for (auto& stage : stages)
    {
        order *= 2;
        latency += (float) (stage->up.order + stage->down.order) * 0.5f / (float) order;
    }
    return latency;
}

double HalfBandFirCascade::getUpsamplingDelay() const noexcept
{
    float latency = 0.0f;
    int order = 1;
    for (auto& stage : stages)
    {
        order *= 2;
        latency += (float) (stage->up.order + stage->up.order) * 0.5f / (float) order;
    }
    return (double) latency * getFactor() / 2.0;
}

juce::dsp::AudioBlock<float> HalfBandFirCascade::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int channels = juce::jmin ((int) input.getNumChannels(), numChannels);
    int samples = (int) input.getNumSamples();
    jassert (! stages.empty() && samples <= stages.front()->maxInput);

    for (int c = 0; c < channels; ++c)
        stages.front()->processUp (c, input.getChannelPointer ((size_t) c), samples);
    for (size_t s = 1; s < stages.size(); ++s)
    {
        for (int c = 0; c < channels; ++c)
            stages[s]->processUp (c, stages[s - 1]->buffer.getReadPointer (c), 2 * samples);
        samples *= 2;
    }
    return juce::dsp::AudioBlock<float> (stages.back()->buffer).getSubBlock (0, (size_t) (2 * samples))
        .getSubsetChannelBlock (0, (size_t) channels);
}

void HalfBandFirCascade::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const int channels = juce::jmin ((int) output.getNumChannels(), numChannels);
    const int samples = (int) output.getNumSamples();
    jassert (! stages.empty() && samples <= stages.front()->maxInput);

    for (size_t s = stages.size() - 1; s > 0; --s)
    {
        const int lower = samples << (int) s; // the samples of this stage's lower rate
        for (int c = 0; c < channels; ++c)
            stages[s]->processDown (c, stages[s - 1]->buffer.getWritePointer (c), lower);
    }
    for (int c = 0; c < channels; ++c)
        stages.front()->processDown (c, output.getChannelPointer ((size_t) c), samples);
}
