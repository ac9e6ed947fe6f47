/*
 * Builds both window tables at compile time from the integer units. makeWindowTable scales and
 * reorders them as floats, and makeKernel regroups those floats as doubles, four outputs at a
 * time. Both exported constants are constinit, so they are ready before any dynamic initialiser
 * runs.
 */
#include "decoder/synthesis/SynthesisWindow.h"

#include "decoder/synthesis/SynthesisWindowUnits.h"

#include <cstdint>
#include <iterator>

namespace {

constexpr int windowLength = 512;
constexpr float windowUnit = 1.0f / 65536.0f; // the standard's window is tabulated in 2^-16 steps

static_assert(std::size(synthesisWindowUnits) == windowLength);

constexpr float windowD(int i) {
    return static_cast<float>(synthesisWindowUnits[i]) * windowUnit;
}

constexpr std::array<float, synthesisWindowSize> makeWindowTable() {
    std::array<float, synthesisWindowSize> table{};
    for (int j = 0; j < 16; ++j) {
        for (int m = 0; m < 16; ++m) {
            table[16 * j + m] = -windowD(j + 32 * m);
        }
    }
    for (int k = 0; k < 8; ++k) {
        table[256 + k] = windowD(48 + 64 * k);
    }
    return table;
}

constexpr std::array<float, synthesisWindowSize> window = makeWindowTable();

constexpr SynthesisWindowKernel makeKernel() {
    SynthesisWindowKernel kernel{};
    for (int j = 0; j < 32; ++j) {
        for (int k = 0; k < 8; ++k) {
            double first = 0.0;
            double second = 0.0;
            if (j < 16) {
                first = window[16 * j + 2 * k];
                second = -static_cast<double>(window[16 * j + 2 * k + 1]);
            } else if (j == 16) {
                first = window[256 + k];
            } else {
                // Outputs 17..31 reuse the rows of 15..1 read backwards: j = 17 starts at entries
                // 255 and 254 (row 15), j = 31 at 31 and 30 (row 1). Neither product is negated
                // here, unlike outputs 0..15.
                const int i = j - 17;
                first = window[255 - 16 * i - 2 * k];
                second = window[254 - 16 * i - 2 * k];
            }
            kernel.first[j / 4][k][j % 4] = first;
            kernel.second[j / 4][k][j % 4] = second;
        }
    }
    return kernel;
}

} // namespace

constinit const std::array<float, synthesisWindowSize> synthesisWindowTable = window;
constinit const SynthesisWindowKernel synthesisWindowKernel = makeKernel();
