#pragma once

#include <cstdint>

// Layer II bit-allocation tables, written as quantisation classes (0 = no samples, 1..17, see
// layer2Levels). Each table splits the coded subbands into four consecutive groups whose
// allocation fields are 4, 4, 3 and 2 bits wide; the field's value picks a class from the
// group's list.
struct Layer2AllocationTable {
    char name;                   // 'A'..'D': ISO/IEC 11172-3 B.2a-d, 'E': ISO/IEC 13818-3 B.1
    std::int32_t subbands[4];    // subbands per group, one channel
    std::int32_t classes[4][16]; // class per allocation value; unused places hold 0
};

inline constexpr std::int32_t layer2AllocationBits[4] = {4, 4, 3, 2};

// The table for a stream, or nullptr when the combination has none (e.g. MPEG-1 44.1 kHz stereo
// at 56 kbit/s). `id` 0 (MPEG-2 lower sample rates) always gives table E.
//   selectLayer2Table(1, 0, 9, 0)->name == 'A'   // 44.1 kHz stereo 128 kbit/s
const Layer2AllocationTable* selectLayer2Table(std::int32_t id, std::int32_t samplingFrequency,
                                               std::int32_t bitrateIndex, std::int32_t mode);

// Entries coded independently, by mode * 4 + mode_extension: 8, 16, 24 or 32 in joint stereo,
// never reached in the other modes.
inline constexpr std::int32_t jointStereoBoundTable[16] = {64, 64, 64, 64, 8,  16, 24, 32,
                                                           64, 64, 64, 64, 32, 32, 32, 32};
