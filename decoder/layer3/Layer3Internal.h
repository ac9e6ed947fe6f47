#pragma once

// Internal operations of the Layer III decoder, shared by its source files and its tests.

#include "decoder/DecoderState.h"
#include "decoder/layer3/Layer3State.h"

#include <cstdint>

// Scale-factor band boundaries by row (sample-rate index + 3 x v; v = 0 MPEG-2, 1 MPEG-1,
// 2 MPEG-2.5): 23 long boundaries (0..576) and 14 short boundaries (0..192).
extern const std::int16_t kLongBandBoundaries[9][23];
extern const std::int16_t kShortBandBoundaries[9][14];
extern const std::int8_t kPretab[2][22];

// Tables built at configuration: dequantisation, stereo, alias reduction, windows, transforms.
void initRequantTables(Layer3State& l3);
void initTransformTables(Layer3State& l3);
void initWindows(Layer3State& l3);
// The long transform with each long window applied (after initWindows).
void initWindowedTransforms(Layer3State& l3);
// v x |v|^(1/3) in double precision for 0 <= v <= kMaxQuantized (built once per process).
inline constexpr int kMaxQuantized = 15 + 8191;
const double* largePowerTable();

// Frame level.
FrameResult decodeFrameMpeg1(DecoderState& state, const std::uint8_t* frame, std::int32_t available,
                             std::int16_t* pcm);
FrameResult decodeFrameLsf(DecoderState& state, const std::uint8_t* frame, std::int32_t available,
                           std::int16_t* pcm);
void decodeGranule(DecoderState& state, std::int16_t* pcm, int slot);

// Scale factors and Huffman decoding, through l3.reader.
void readScaleFactorsMpeg1(Layer3State& l3, ScaleFactors& sf, const GranuleInfo& gi,
                           std::int32_t scfsi, int granule, const ScaleFactors& granule0);
void readScaleFactorsLsf(Layer3State& l3, ScaleFactors& sf, GranuleInfo& gi, int intensityRight,
                         LsfIntensityInfo& info);
// Builds the pair decoder's lookup tables (once per process); decodeBigValues does it on its
// first call otherwise.
void prepareHuffmanDecoding();
void decodeBigValues(Layer3BitReader& r, std::int32_t* out, int lines, int tableIndex);
// `linesBefore`: lines of the granule before `out` (the big-value region).
int decodeCount1(Layer3BitReader& r, std::int32_t* out, int lines, int bitBudget, int tableB,
                 int linesBefore);

// Requantisation, stereo processing, alias reduction. `in` holds integers, `out` gets floats
// (every one of its 576 lines is written).
void dequantize(Layer3State& l3, const std::int32_t* in, float* out, std::int32_t& nonzeroLines,
                const ScaleFactors& sf, const GranuleInfo& gi, BandInfo& bandInfo,
                int mixedLongBands);
// The conversion of one long band: `count` consecutive integers with the band factor f (see
// dequantize); true when any of them was non-zero. All variants give identical floats.
using ConvertRunKernel = bool (*)(const float* powTable, const double* large,
                                  const std::int32_t* in, float* out, int count, float f);
bool convertRunPortable(const float* powTable, const double* large, const std::int32_t* in,
                        float* out, int count, float f);
// The AVX2 variant, or nullptr when this machine or build has none.
ConvertRunKernel convertRunKernelAvx2();
void midSide(float* left, float* right, int count);
void intensityMpeg1(const Layer3State& l3, float* left, float* right,
                    const ScaleFactors& rightScaleFactors, const BandInfo bandInfo[2], int count,
                    int msStereo);
void intensityLsf(const Layer3State& l3, float* left, float* right,
                  const ScaleFactors& rightScaleFactors, const BandInfo bandInfo[2],
                  const LsfIntensityInfo& info, int count, int msStereo);
void antialias(const Layer3State& l3, float* lines, int boundaries);
using AntialiasKernel = void (*)(const Layer3State& l3, float* lines, int boundaries);
void antialiasPortable(const Layer3State& l3, float* lines, int boundaries);
// The AVX2 variant, or nullptr when this machine or build has none. Identical results.
AntialiasKernel antialiasKernelAvx2();

// IMDCT and hybrid filterbank.
void imdct18(const Layer3State& l3, float* values);
void imdct6x3(const Layer3State& l3, float* values);
// The first `normalWindowSubbands` long subbands use the normal window whatever the block type.
int hybridFilter(const Layer3State& l3, float* input, const float* previous, float* out,
                 int blockType, int longLines, int lines, int previousLines,
                 int normalWindowSubbands = 0);
void invertOddSubbands(float* out, int lines);
// hybridFilter followed by invertOddSubbands on its result, in one pass.
int hybridFilterInverted(const Layer3State& l3, float* input, const float* previous, float* out,
                         int blockType, int longLines, int lines, int previousLines,
                         int normalWindowSubbands = 0);
void outputGranuleMono(DecoderState& state, std::int16_t* pcm, int slot);
void outputGranuleStereo(DecoderState& state, std::int16_t* pcm, int slot);
