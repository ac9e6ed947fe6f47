#include "decoder/Layer2Tables.h"

namespace {

// Classes of the quantisation-level columns of the standard's tables.
#define TUNPAK_AB_CLASSES                                                                          \
    {{0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},                                     \
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17},                                       \
     {0, 1, 2, 3, 4, 5, 6, 17},                                                                    \
     {0, 1, 2, 17}}
#define TUNPAK_CD_CLASSES                                                                          \
    {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {0, 1, 2, 4, 5, 6, 7, 8}, {}}

constexpr Layer2AllocationTable tableA{'A', {3, 8, 12, 4}, TUNPAK_AB_CLASSES};
constexpr Layer2AllocationTable tableB{'B', {3, 8, 12, 7}, TUNPAK_AB_CLASSES};
constexpr Layer2AllocationTable tableC{'C', {2, 0, 6, 0}, TUNPAK_CD_CLASSES};
constexpr Layer2AllocationTable tableD{'D', {2, 0, 10, 0}, TUNPAK_CD_CLASSES};
constexpr Layer2AllocationTable tableE{'E',
                                       {4, 0, 7, 19},
                                       {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                        {},
                                        {0, 1, 2, 4, 5, 6, 7, 8},
                                        {0, 1, 2, 4}}};

#undef TUNPAK_AB_CLASSES
#undef TUNPAK_CD_CLASSES

// MPEG-1 table choice by sample-rate index (44.1, 48, 32 kHz) and bit-rate index; '-' = none.
constexpr const char* singleChannelChoice[3] = {"BCCAAABBBBB-----", "ACCAAAAAAAA-----",
                                                "BDDAAABBBBB-----"};
constexpr const char* twoChannelChoice[3] = {"B---C-CAAABBBBB-", "A---C-CAAAAAAAA-",
                                             "B---D-DAAABBBBB-"};

constexpr std::int32_t modeSingleChannel = 3;

} // namespace

const Layer2AllocationTable* selectLayer2Table(std::int32_t id, std::int32_t samplingFrequency,
                                               std::int32_t bitrateIndex, std::int32_t mode) {
    if (samplingFrequency < 0 || samplingFrequency > 2 || bitrateIndex < 0 || bitrateIndex > 15) {
        return nullptr;
    }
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
