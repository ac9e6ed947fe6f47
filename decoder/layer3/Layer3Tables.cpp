// Constant band tables and the tables built at every Layer III configuration.
#include "decoder/layer3/Layer3Internal.h"

#include <cmath>

// The difference between neighbouring entries is a band's width in lines: in row 3 the first band
// has 4 lines and the last 576 - 418 = 158. A row must rise steadily and end at 576, so that its
// 22 bands cover the granule exactly.
const std::int16_t kLongBandBoundaries[9][23] = {
    {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
     116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
     114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
     116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0,  4,  8,   12,  16,  20,  24,  30,  36,  44,  52, 62,
     74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0,  4,  8,   12,  16,  20,  24,  30,  36,  42,  50, 60,
     72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0,  4,   8,   12,  16,  20,  24,  30,  36,  44,  54, 66,
     82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
    {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
     116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
     116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
     232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
};

// These boundaries count the lines of a single window, so a band takes three times its width from
// the granule: the last band of row 3 spans 136..192, which is 56 lines per window and 168 in all.
const std::int16_t kShortBandBoundaries[9][14] = {
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192},
};

// The row is chosen by preflag, and the all-zero row spares dequantize a branch. An entry is used
// directly as the second index of scaleTable, so it must stay within 0..3.
const std::int8_t kPretab[2][22] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0},
};

namespace {

// The alias-reduction constants c_i, as single-precision values.
constexpr float kAliasC[8] = {-0.6f,   -0.535f, -0.33f,   -0.185f,
                              -0.095f, -0.041f, -0.0142f, -0.0037f};

double pi() {
    return 4.0 * std::atan(1.0);
}

} // namespace

// The function-local static is filled on the first call and shared from then on. Nothing here
// checks an index, so callers must limit the magnitude to kMaxQuantized first, as convertValue
// does.
const double* largePowerTable() {
    struct Table {
        double values[kMaxQuantized + 1];
        Table() {
            // The exponent is 1/3 rounded to single precision, as the decoder has always used.
            const double e = static_cast<double>(1.0f / 3.0f);
            for (int v = 0; v <= kMaxQuantized; ++v) {
                values[v] = static_cast<double>(v) * std::pow(static_cast<double>(v), e);
            }
        }
    };
    static const Table table;
    return table.values;
}

// The 36 outputs x(i) hold only 18 distinct values, because x(17 - i) = -x(i) and x(53 - i) =
// x(i). The matrices therefore produce just those, and the unfolding is left to the window stage.
// Columns matching neither branch stay zero as padding.
void initTransformTables(Layer3State& l3) {
    const double p = pi();
    // Long transform, folded: v[9 + i] = x(i), v[i] = -x(27 + i), i = 0..8, with
    // x(i) = sum_k X_k cos(pi/72 (2i + 19)(2k + 1)).
    for (int k = 0; k < 18; ++k) {
        for (int j = 0; j < 24; ++j) {
            double value = 0.0;
            if (j < 9) {
                value = -std::cos(p / 72.0 * (2.0 * (27 + j) + 19.0) * (2.0 * k + 1.0));
            } else if (j < 18) {
                value = std::cos(p / 72.0 * (2.0 * (j - 9) + 19.0) * (2.0 * k + 1.0));
            }
            l3.imdct36Matrix[k][j] = static_cast<float>(value);
        }
    }
    // Short transform of one window, folded: v[3 + i] = y(i), v[2 - i] = -y(6 + i), i = 0..2,
    // with y(i) = sum_k X_k cos(pi/24 (2i + 7)(2k + 1)).
    for (int k = 0; k < 6; ++k) {
        for (int j = 0; j < 8; ++j) {
            double value = 0.0;
            if (j < 3) {
                // These columns run backwards, unlike the long transform's: column 0 holds -y(8)
                // and column 2 holds -y(6).
                value = -std::cos(p / 24.0 * (2.0 * (6 + 2 - j) + 7.0) * (2.0 * k + 1.0));
            } else if (j < 6) {
                value = std::cos(p / 24.0 * (2.0 * (j - 3) + 7.0) * (2.0 * k + 1.0));
            }
            l3.imdct12Matrix[k][j] = static_cast<float>(value);
        }
    }
}

void initWindows(Layer3State& l3) {
    const double p = pi();
    for (int i = 0; i < 36; ++i) {
        const double longWindow = std::sin(p * (i + 0.5) / 36.0);
        l3.windows[0][i] = static_cast<float>(longWindow);
        double start = 0.0;
        if (i < 18) {
            start = longWindow;
        } else if (i < 24) {
            // The start window keeps the long rise, stays at 1 for six lines, then falls along the
            // second half of a short sine (about 0.991 at 24, 0.131 at 29) and is zero from 30.
            // The stop window below is its mirror image, stop[i] = start[35 - i].
            start = 1.0;
        } else if (i < 30) {
            start = std::sin(p * (i - 18 + 0.5) / 12.0);
        }
        l3.windows[1][i] = static_cast<float>(start);
        double stop = 0.0;
        if (i >= 6 && i < 12) {
            stop = std::sin(p * (i - 6 + 0.5) / 12.0);
        } else if (i >= 12 && i < 18) {
            stop = 1.0;
        } else if (i >= 18) {
            stop = longWindow;
        }
        l3.windows[3][i] = static_cast<float>(stop);
        l3.windows[2][i] = i < 12 ? static_cast<float>(std::sin(p * (i + 0.5) / 12.0)) : 0.0f;
    }
    // The signs belong to the unfolding: x(9..35) are all negatives of folded values, for example
    // x(9) = -x(8) = -v[17]. Putting the minus into the window saves a separate negation. For the
    // short window the same holds from 3 on.
    for (int i = 9; i < 36; ++i) {
        l3.windows[0][i] = -l3.windows[0][i];
        l3.windows[1][i] = -l3.windows[1][i];
        l3.windows[3][i] = -l3.windows[3][i];
    }
    for (int i = 3; i < 12; ++i)
        l3.windows[2][i] = -l3.windows[2][i];
}

void initWindowedTransforms(Layer3State& l3) {
    const double p = pi();
    // Folded long outputs: v[9 + i] = x(i), v[i] = -x(27 + i).
    auto folded = [p](int k, int j) {
        if (j < 9)
            return -std::cos(p / 72.0 * (2.0 * (27 + j) + 19.0) * (2.0 * k + 1.0));
        return std::cos(p / 72.0 * (2.0 * (j - 9) + 19.0) * (2.0 * k + 1.0));
    };
    static constexpr int kRows[3] = {0, 1, 3};
    for (int r = 0; r < 3; ++r) {
        const float* w = l3.windows[kRows[r]];
        for (int k = 0; k < 18; ++k) {
            float* row = l3.windowedImdct36[r][k];
            for (int t = 0; t < 9; ++t) {
                // Each line unfolds one quarter of the 36 outputs, reading folded columns 9..17,
                // 17..9, 8..0 and 0..8 in turn. The window already carries the minus signs, so no
                // sign appears here.
                row[t] = static_cast<float>(folded(k, 9 + t) * w[t]);
                row[9 + t] = static_cast<float>(folded(k, 17 - t) * w[9 + t]);
                row[18 + t] = static_cast<float>(folded(k, 8 - t) * w[18 + t]);
                row[27 + t] = static_cast<float>(folded(k, t) * w[27 + t]);
            }
            for (int c = 36; c < 40; ++c)
                row[c] = 0.0f;
        }
    }
}

void initRequantTables(Layer3State& l3) {
    for (int i = 0; i < 262; ++i) {
        // dequantize indexes this with global_gain + 6, so the entries cover gains -6..255. A gain
        // of 150 gives factor 1, and four steps more double it.
        l3.gainTable[i] = static_cast<float>(std::pow(2.0, (i - 156) / 4.0));
    }
    for (int s = 0; s < 2; ++s) {
        for (int pre = 0; pre < 4; ++pre) {
            for (int f = 0; f < 32; ++f) {
                // One step of f or pre divides by the square root of 2 when s is 0 and by 2 when s
                // is 1: s = 1, f = 3, pre = 2 gives 2^-5 = 1/32.
                l3.scaleTable[s][pre][f] =
                    static_cast<float>(std::pow(2.0, -0.5 * (1 + s) * (f + pre)));
            }
        }
    }
    for (int i = 0; i < 64; ++i) {
        const double v = i - 32;
        // The index is the value plus 32, so -8 sits at entry 24 as -16. The vector code relies on
        // entries 32 - a and 32 + a being exact negatives. The exponent here is not rounded to
        // single precision as in largePowerTable, so the two tables are not interchangeable.
        l3.powTable[i] = static_cast<float>(v * std::pow(std::fabs(v), 1.0 / 3.0));
    }
    for (int i = 0; i < 8; ++i)
        l3.subblockTable[i] = static_cast<float>(std::pow(2.0, -2.0 * i));
    for (int i = 0; i < 8; ++i) {
        const double c = kAliasC[i];
        // Dividing by the root makes cs² + ca² = 1, so each butterfly is a rotation that keeps the
        // energy of its two lines. For c = -0.6 the pair is about (0.857, -0.514).
        const double root = std::sqrt(1.0 + c * c);
        l3.aliasCoefficients[i][0] = static_cast<float>(1.0 / root);
        l3.aliasCoefficients[i][1] = static_cast<float>(c / root);
    }

    const double p = pi();
    const double sqrt2 = std::sqrt(2.0);
    for (int k = 0; k < 7; ++k) {
        const double s = std::sin(k * p / 12.0);
        const double c = std::cos(k * p / 12.0);
        // This is t / (1 + t) with t = tan(k pi/12), written with sine and cosine so that k = 6,
        // where the tangent has its pole, needs no special case. k = 3 gives 0.5 for both
        // channels.
        l3.intensityRatios[0][k][0] = static_cast<float>(s / (s + c));
        l3.intensityRatios[0][k][1] = static_cast<float>(c / (s + c));
        l3.intensityRatios[1][k][0] = static_cast<float>(sqrt2 * s / (s + c));
        l3.intensityRatios[1][k][1] = static_cast<float>(sqrt2 * c / (s + c));
    }
    // Position 7 must reproduce ordinary decoding where the right input is zero: (x, 0) for plain
    // stereo, and (x, x) for mid/side, as m + s and m - s give with s = 0.
    l3.intensityRatios[0][7][0] = 1.0f;
    l3.intensityRatios[0][7][1] = 0.0f;
    l3.intensityRatios[1][7][0] = 1.0f;
    l3.intensityRatios[1][7][1] = 1.0f;

    for (int i = 0; i < 2; ++i) {
        const double base = std::pow(2.0, i == 0 ? -0.25 : -0.5);
        for (int m = 0; m < 2; ++m) {
            const double v = m == 0 ? 1.0 : sqrt2;
            float(*ratios)[2] = l3.lsfIntensityRatios[i][m];
            for (int pos = 0; pos < kLsfIntensityPositions; ++pos) {
                double left = v;
                double right = v;
                // This test must come first, since 7 is odd and would otherwise get an ordinary
                // left attenuation.
                if (pos == kLsfIllegalPosition) {
                    left = 1.0;
                    right = m == 0 ? 0.0 : 1.0;
                } else if (pos % 2 == 1) {
                    // Odd positions attenuate the left channel and even ones the right, both in
                    // growing steps: with base 2^-0.5 and no mid/side, position 3 gives (0.5, 1)
                    // and position 4 gives (1, 0.5). Position 0 leaves both at v.
                    left = std::pow(base, (pos + 1) / 2) * v;
                } else if (pos != 0) {
                    right = std::pow(base, pos / 2) * v;
                }
                ratios[pos][0] = static_cast<float>(left);
                ratios[pos][1] = static_cast<float>(right);
            }
        }
    }
    initTransformTables(l3);
    initWindows(l3);
    // This must follow initWindows, because it multiplies by the finished windows, signs included.
    initWindowedTransforms(l3);
}
