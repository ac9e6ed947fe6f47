#pragma once

struct DecoderState;

// Level counts of the Layer II quantisation classes 1..17 (class 0 has no samples).
inline constexpr int layer2Levels[18] = {0,   3,   5,    7,    9,    15,   31,    63,    127,
                                         255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};

// Builds levelScale, scaleFactorTable and the three grouping tables of the state.
//   levelScale[1] = 0.6666667, scaleFactorTable[3] = 32768, grouping3[27] = (-1, -1, -1)
void buildCommonTables(DecoderState& state);
