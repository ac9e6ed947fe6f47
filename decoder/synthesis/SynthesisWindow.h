#pragma once

#include <array>

// The synthesis window in the layout the window sums read it (built from the standard's window D):
//   entry 16 * j + m = -D[j + 32 * m]   for j, m = 0..15
//   entry 256 + k    = +D[48 + 64 * k]  for k = 0..7
// Every entry is a whole number of 2^-16 units, so each float holds its value exactly.
inline constexpr int synthesisWindowSize = 264;
extern const std::array<float, synthesisWindowSize> synthesisWindowTable;

// The same coefficients rearranged for the vectorised window step: for the four outputs of group
// g (outputs 4g .. 4g + 3) and k = 0..7, the weight of each sum's first and second product.
// Outputs 0..15 subtract their second product, so its weight is stored negated; output 16 has
// only a first product, its second weight is 0. Held as doubles because the sums are.
struct SynthesisWindowKernel {
    alignas(32) double first[8][8][4];
    alignas(32) double second[8][8][4];
};
extern const SynthesisWindowKernel synthesisWindowKernel;

// Ring offsets (from a 32-aligned base) of the first and second product of output j's sums.
constexpr int windowFirstOffset(int j) {
    return j < 16 ? 16 + j : 48 - j;
}
constexpr int windowSecondOffset(int j) {
    return j < 16 ? 48 - j : 16 + j;
}
