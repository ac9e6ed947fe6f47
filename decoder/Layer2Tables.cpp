/*
 * Builds the five Layer II allocation tables at compile time and picks one for a stream. Three
 * sets of class lists serve the five tables, which otherwise differ in how many subbands each
 * group covers. The selector returns a pointer to one of these constants, so the caller never
 * frees it, or null when no table applies.
 */
#include "decoder/Layer2Tables.h"

#include <array>

namespace {

using ClassLists = std::array<std::array<std::int32_t, 16>, 4>;

// Classes of the quantisation-level columns of the standard's tables, group by group.
constexpr ClassLists abClasses = {{{0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
                                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17},
                                   {0, 1, 2, 3, 4, 5, 6, 17},
                                   {0, 1, 2, 17}}};
// Groups 1 and 3 can stay empty because tables C and D give them zero subbands, so no allocation
// field is read for them.
constexpr ClassLists cdClasses = {
    {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {0, 1, 2, 4, 5, 6, 7, 8}, {}}};
constexpr ClassLists lsfClasses = {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                    {},
                                    {0, 1, 2, 4, 5, 6, 7, 8},
                                    {0, 1, 2, 4}}};

constexpr Layer2AllocationTable makeTable(char name, std::array<std::int32_t, 4> subbands,
                                          const ClassLists& classes) {
    Layer2AllocationTable table{};
    table.name = name;
    for (int g = 0; g < 4; ++g) {
        table.subbands[g] = subbands[g];
        for (int a = 0; a < 16; ++a) {
            table.classes[g][a] = classes[g][a];
        }
    }
    return table;
}

// The subband counts add up to the coded subbands per channel: 27 for A, 30 for B and E, 8 for C,
// 12 for D.
constexpr Layer2AllocationTable tableA = makeTable('A', {3, 8, 12, 4}, abClasses);
constexpr Layer2AllocationTable tableB = makeTable('B', {3, 8, 12, 7}, abClasses);
constexpr Layer2AllocationTable tableC = makeTable('C', {2, 0, 6, 0}, cdClasses);
constexpr Layer2AllocationTable tableD = makeTable('D', {2, 0, 10, 0}, cdClasses);
constexpr Layer2AllocationTable tableE = makeTable('E', {4, 0, 7, 19}, lsfClasses);

// MPEG-1 table choice by sample-rate index (44.1, 48, 32 kHz) and bit-rate index; '-' = none.
constexpr const char* singleChannelChoice[3] = {"BCCAAABBBBB-----", "ACCAAAAAAAA-----",
                                                "BDDAAABBBBB-----"};
// Modes 0 to 2 share these rows. At 44.1 kHz index 6 gives C, index 9 gives A and index 3 none.
constexpr const char* twoChannelChoice[3] = {"B---C-CAAABBBBB-", "A---C-CAAAAAAAA-",
                                             "B---D-DAAABBBBB-"};

constexpr std::int32_t modeSingleChannel = 3;

} // namespace

const Layer2AllocationTable* selectLayer2Table(std::int32_t id, std::int32_t samplingFrequency,
                                               std::int32_t bitrateIndex, std::int32_t mode) {
    if (samplingFrequency < 0 || samplingFrequency > 2 || bitrateIndex < 0 || bitrateIndex > 15) {
        return nullptr;
    }
    // Bit rate and mode play no part here, so even index 15 yields table E.
    if (id == 0) {
        return &tableE;
    }
    const char* row = mode == modeSingleChannel ? singleChannelChoice[samplingFrequency]
                                                : twoChannelChoice[samplingFrequency];
    switch (row[bitrateIndex]) {
    case 'A':
        return &tableA;
    case 'B':
        return &tableB;
    case 'C':
        return &tableC;
    case 'D':
        return &tableD;
    default:
        return nullptr;
    }
}
