// Layer III scale factors (part 2 of the main data), MPEG-1 and LSF.
#include "decoder/layer3/Layer3BitReader.h"
#include "decoder/layer3/Layer3Internal.h"

#include <algorithm>

namespace {

// MPEG-1 (slen1, slen2) by scalefac_compress.
constexpr std::int32_t kSlen[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1},
                                       {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1},
                                       {3, 2}, {3, 3}, {4, 2}, {4, 3}};

// LSF scale-factor group sizes by [group table][block kind][group]; block kinds: not type 2,
// pure short (in short bands), mixed (6 long bands, then short bands).
constexpr std::int32_t kLsfGroups[6][3][4] = {
    {{6, 5, 5, 5}, {3, 3, 3, 3}, {6, 3, 3, 3}},   {{6, 5, 7, 3}, {3, 3, 4, 2}, {6, 3, 4, 2}},
    {{11, 10, 0, 0}, {6, 6, 0, 0}, {6, 3, 6, 0}}, {{7, 7, 7, 0}, {4, 4, 4, 0}, {6, 5, 4, 0}},
    {{6, 6, 6, 3}, {4, 3, 3, 2}, {6, 4, 3, 2}},   {{8, 8, 5, 0}, {5, 4, 3, 0}, {6, 6, 3, 0}},
};

// Values are stored band by band with the three windows of a band together, so the loop order is
// the bitstream order. The cap at 12 stops reading as well as storing.
void readShortBands(Layer3BitReader& r, ScaleFactors& sf, int first, int count, int slen) {
    for (int b = first; b < first + count && b < 12; ++b) {
        for (int w = 0; w < 3; ++w) {
            sf.shortBands[w][b] = static_cast<std::int32_t>(readerGetBits(r, slen));
        }
    }
}

void readLongBands(Layer3BitReader& r, ScaleFactors& sf, int first, int count, int slen) {
    for (int b = first; b < first + count && b < 21; ++b) {
        sf.longBands[b] = static_cast<std::int32_t>(readerGetBits(r, slen));
    }
}

} // namespace

// scfsi and granule0 matter only for a later granule without short blocks; block type 2 reads
// every value afresh, in either granule.
void readScaleFactorsMpeg1(Layer3State& l3, ScaleFactors& sf, const GranuleInfo& gi,
                           std::int32_t scfsi, int granule, const ScaleFactors& granule0) {
    Layer3BitReader& r = l3.reader;
    const int slen1 = kSlen[gi.scalefac_compress & 15][0];
    const int slen2 = kSlen[gi.scalefac_compress & 15][1];
    if (gi.block_type == 2) {
        if (gi.mixed_block_flag) {
            // Long bands 0..7 are followed by short bands 3..5, so slen1 covers 8 + 3 * 3 = 17
            // values here, against 18 in the pure short case.
            readLongBands(r, sf, 0, 8, slen1);
            readShortBands(r, sf, 3, 3, slen1);
        } else {
            readShortBands(r, sf, 0, 6, slen1);
        }
        readShortBands(r, sf, 6, 6, slen2);
        return;
    }
    if (granule == 0) {
        readLongBands(r, sf, 0, 11, slen1);
        readLongBands(r, sf, 11, 10, slen2);
        return;
    }
    static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
        const int first = kGroupStart[group];
        const int count = kGroupStart[group + 1] - first;
        // Bit 3 of scfsi belongs to group 0. With scfsi = 10 (binary 1010), bands 0..5 and 11..15
        // are copied, while 6..10 are read with slen1 and 16..20 with slen2. A copied group
        // consumes no bits.
        if (scfsi & (8 >> group)) {
            std::copy(granule0.longBands + first, granule0.longBands + first + count,
                      sf.longBands + first);
        } else {
            readLongBands(r, sf, first, count, group < 2 ? slen1 : slen2);
        }
    }
}

// Splits scalefac_compress into up to four bit widths and a row k of kLsfGroups, then reads the
// groups in order. preflag is derived here rather than read, and info is written only when
// intensityRight is set.
void readScaleFactorsLsf(Layer3State& l3, ScaleFactors& sf, GranuleInfo& gi, int intensityRight,
                         LsfIntensityInfo& info) {
    Layer3BitReader& r = l3.reader;
    const int c = gi.scalefac_compress;
    const bool mixed = gi.block_type == 2 && gi.mixed_block_flag;
    int slen[4] = {0, 0, 0, 0};
    int k = 0;
    gi.preflag = 0;
    if (!intensityRight) {
        if (c < 400) {
            // Example: c = 237 gives c >> 4 = 14 and c & 15 = 13, hence widths 2, 4, 3, 1.
            slen[0] = (c >> 4) / 5;
            slen[1] = (c >> 4) % 5;
            slen[2] = (c & 15) >> 2;
            slen[3] = c & 3;
            k = 0;
        } else if (c < 500) {
            const int d = c - 400;
            slen[0] = (d >> 2) / 5;
            slen[1] = (d >> 2) % 5;
            slen[2] = d & 3;
            k = 1;
        } else {
            const int d = c - 500;
            slen[0] = d / 3;
            // A mixed block splits the first width's range into long bands 0..5 and short bands
            // 3..5, so d / 3 is repeated and d % 3 moves to the third group. For c = 505 the
            // widths are 1, 1, 2.
            slen[1] = mixed ? d / 3 : d % 3;
            slen[2] = mixed ? d % 3 : 0;
            k = 2;
            gi.preflag = 1;
        }
    } else {
        // The lowest bit is the intensity scale, so only the remaining bits select the widths: c =
        // 401 gives scale 1 and e = 200, then d = 20 and widths 1, 1, 0.
        info.intensityScale = c & 1;
        const int e = c >> 1;
        if (e < 180) {
            slen[0] = e / 36;
            slen[1] = (e % 36) / 6;
            slen[2] = (e % 36) % 6;
            k = 3;
        } else if (e < 244) {
            const int d = e - 180;
            slen[0] = d >> 4;
            slen[1] = (d >> 2) & 3;
            slen[2] = d & 3;
            k = 4;
        } else {
            const int d = e - 244;
            slen[0] = d / 3;
            slen[1] = d % 3;
            k = 5;
        }
    }
    const int kind = gi.block_type == 2 ? 1 + (gi.mixed_block_flag ? 1 : 0) : 0;
    const std::int32_t* groups = kLsfGroups[k][kind];
    // slen[3] stays 0 on the intensity path, so three groups hold every nonzero width.
    if (intensityRight) {
        for (int j = 0; j < 3; ++j) {
            info.bandCount[j] = groups[j];
            info.slen[j] = slen[j];
        }
    }
    if (gi.block_type == 2) {
        int band = 0;
        int group = 0;
        // Group 0 of a mixed row counts long bands; the other three add up to 9 and fill short
        // bands 3..11.
        if (mixed) {
            readLongBands(r, sf, 0, 6, slen[0]);
            band = 3;
            group = 1;
        }
        for (; group < 4; ++group) {
            readShortBands(r, sf, band, groups[group], slen[group]);
            band += groups[group];
        }
    } else {
        // Each row for this block kind adds up to 21, so the groups cover long bands 0..20
        // exactly.
        int band = 0;
        for (int group = 0; group < 4; ++group) {
            readLongBands(r, sf, band, groups[group], slen[group]);
            band += groups[group];
        }
    }
}
