#include "decoder/CommonTables.h"

#include "decoder/DecoderState.h"

#include <cmath>

namespace {

constexpr double scaleFactorBase = 65536.0; // 2 x the 32768 that puts the synthesis in 16-bit units

// Fills table[code][0..2] with the three lowest base-`radix` digits of every code (least
// significant first, the one that comes first in time), each minus `bias`.
template <typename T, int codes> void buildGrouping(T (&table)[codes][3], int radix, int bias) {
    for (int code = 0; code < codes; ++code) {
        int rest = code;
        for (int j = 0; j < 3; ++j) {
            table[code][j] = static_cast<T>(rest % radix - bias);
            rest /= radix;
        }
    }
}

} // namespace

void buildCommonTables(DecoderState& state) {
    state.levelScale[0] = 0.0f;
    for (int c = 1; c < layer2ClassCount; ++c) {
        state.levelScale[c] = static_cast<float>(2.0 / layer2Levels[c]);
    }
    const double third = 1.0 / 3.0;
    for (int k = 0; k < 64; ++k) {
        state.scaleFactorTable[k] =
            static_cast<float>(scaleFactorBase * std::pow(2.0, -static_cast<double>(k) * third));
    }
    buildGrouping(state.grouping3, 3, 1);
    buildGrouping(state.grouping5, 5, 2);
    buildGrouping(state.grouping9, 9, 4);
}
