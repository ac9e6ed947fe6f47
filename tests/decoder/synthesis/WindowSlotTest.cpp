/*
 * Checks the synthesis window kernels sample by sample against a plain double-precision reference.
 * Ring holds the input together with its mirrored start, referenceSum works out one output from
 * it, and referenceSample clamps and truncates that sum to 16 bits. The portable kernel is checked
 * first against this reference and then serves as the expected output for the interleaved kernels.
 * The AVX2 variants may come back as null pointers, and the loops over kernels then skip them.
 */
#include "decoder/synthesis/WindowSlot.h"

#include "decoder/synthesis/SynthesisState.h"
#include "decoder/synthesis/SynthesisWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

struct Ring {
    alignas(32) float values[synthesisRingSize + synthesisRingMirror] = {};

    // A value near the start is stored a second time just past the ring, so that reading straight
    // on past the end gives the same values as wrapping round. Writing to values directly would
    // let the two copies drift apart.
    void set(int index, float value) {
        values[index] = value;
        if (index < synthesisRingMirror) {
            values[synthesisRingSize + index] = value;
        }
    }
};

// The window sums written out exactly as documented, in double precision.
double referenceSum(const Ring& ring, int p, int j) {
    // The mask wraps the index and so avoids the mirror: p = 480 and i = 40 read value 8.
    auto r = [&](int i) { return static_cast<double>(ring.values[(p + i) & 511]); };
    const auto& w = synthesisWindowTable;
    double sum = 0.0;
    for (int k = 0; k < 8; ++k) {
        if (j < 16) {
            sum += r(16 + j + 64 * k) * w[16 * j + 2 * k];
            sum -= r(48 - j + 64 * k) * w[16 * j + 2 * k + 1];
        } else if (j == 16) {
            sum += r(32 + 64 * k) * w[256 + k];
        } else {
            // The upper outputs walk the table backwards and add both products. For j = 17, i is 0
            // and the first pair is r(31) * w[255] + r(33) * w[254].
            const int i = j - 17;
            sum += r(31 - i + 64 * k) * w[255 - 16 * i - 2 * k];
            sum += r(33 + i + 64 * k) * w[254 - 16 * i - 2 * k];
        }
    }
    return sum;
}

std::int16_t referenceSample(double sum) {
    // The clamps come before the cast because converting a double outside the range of int is
    // undefined. The cast itself drops the fraction toward zero.
    if (sum >= 32767.0) {
        return 32767;
    }
    if (sum <= -32768.0) {
        return -32768;
    }
    return static_cast<std::int16_t>(static_cast<int>(sum));
}

Ring randomRing(std::mt19937& rng, float amplitude) {
    std::uniform_real_distribution<float> value(-amplitude, amplitude);
    Ring ring;
    for (int i = 0; i < synthesisRingSize; ++i) {
        ring.set(i, value(rng));
    }
    return ring;
}

TEST(WindowSlotTest, KernelsMatchTheDocumentedSumsExactly) {
    const unsigned seed = 4711;
    std::mt19937 rng(seed);
    WindowKernel kernels[2] = {&windowKernelPortable, windowKernelAvx2()};
    for (int trial = 0; trial < 400; ++trial) {
        // Amplitudes from quiet to far beyond full scale, so the clamps are exercised too.
        const float amplitude = trial % 4 == 3 ? 400000.0f : 30000.0f / (1 + trial % 4);
        const Ring ring = randomRing(rng, amplitude);
        // Start positions are the multiples of 32 from 0 to 480, so most sums wrap past the ring's
        // end.
        const int position = 32 * (trial % 16);
        for (WindowKernel kernel : kernels) {
            if (kernel == nullptr) {
                continue;
            }
            std::int16_t out[32];
            kernel(ring.values, position, out);
            for (int j = 0; j < 32; ++j) {
                ASSERT_EQ(out[j], referenceSample(referenceSum(ring, position, j)))
                    << "seed " << seed << " trial " << trial << " j " << j
                    << (kernel == &windowKernelPortable ? " portable" : " avx2");
            }
        }
    }
}

TEST(WindowSlotTest, ActiveKernelIsTheFastestAvailable) {
    const WindowKernel avx2 = windowKernelAvx2();
    EXPECT_EQ(activeWindowKernel(), avx2 != nullptr ? avx2 : &windowKernelPortable);
}

// Output 16 of position 0 is sum over k of r[32 + 64k] * W[256 + k]: one non-zero ring value
// gives one product, so its truncation can be observed directly.
TEST(WindowSlotTest, SumsAreTruncatedTowardZero) {
    const double w0 = synthesisWindowTable[256];
    const struct {
        double sum;
        std::int16_t expected;
    } cases[] = {{2.9, 2},         {-2.9, -2},         {0.999, 0},   {-0.999, 0},
                 {32767.9, 32767}, {-32768.5, -32768}, {1e9, 32767}, {-1e9, -32768}};
    for (const auto& c : cases) {
        Ring ring;
        ring.set(32, static_cast<float>(c.sum / w0));
        std::int16_t pcm[32];
        windowSlot(ring.values, 0, pcm, 1);
        EXPECT_EQ(pcm[16], c.expected) << c.sum;
        // Output 15 reads values 31 + 64k and 33 + 64k, so the value at 32 must not reach it.
        EXPECT_EQ(pcm[15], 0);
    }
}

TEST(WindowSlotTest, StrideTwoWritesEveryOtherSample) {
    std::mt19937 rng(99);
    const Ring ring = randomRing(rng, 20000.0f);
    std::int16_t dense[32];
    std::int16_t sparse[64];
    for (auto& s : sparse) {
        s = 12345;
    }
    windowSlot(ring.values, 96, dense, 1);
    windowSlot(ring.values, 96, sparse, 2);
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(sparse[2 * j], dense[j]);
        EXPECT_EQ(sparse[2 * j + 1], 12345);
    }
}

// Each interleaved variant writes exactly its channel's 32 places of the 64-sample slot: the
// other channel's samples and the memory around the slot keep their values.
TEST(WindowSlotTest, InterleavedKernelsWriteOnlyTheirChannel) {
    std::mt19937 rng(31);
    const Ring ring = randomRing(rng, 40000.0f);
    std::int16_t dense[32];
    windowKernelPortable(ring.values, 160, dense);
    const WindowInterleavedKernel kernels[2] = {&windowInterleavedPortable,
                                                windowInterleavedKernelAvx2()};
    for (WindowInterleavedKernel kernel : kernels) {
        if (kernel == nullptr) {
            continue;
        }
        for (int channel = 0; channel < 2; ++channel) {
            constexpr int guard = 8;
            std::int16_t block[guard + 64 + guard];
            for (int i = 0; i < guard + 64 + guard; ++i) {
                // Different values at neighbouring places also reveal a sample that was moved, not
                // just one that was overwritten.
                block[i] = static_cast<std::int16_t>(1000 + i);
            }
            kernel(ring.values, 160, block + guard, channel);
            for (int i = 0; i < guard + 64 + guard; ++i) {
                const int place = i - guard;
                // For channel 1, place 5 holds dense[2], while place 4 and the guards must keep
                // 1000 + i.
                const bool ours = place >= 0 && place < 64 && place % 2 == channel;
                ASSERT_EQ(block[i], ours ? dense[place / 2] : 1000 + i)
                    << "channel " << channel << " place " << place
                    << (kernel == &windowInterleavedPortable ? " portable" : " avx2");
            }
        }
    }
}

} // namespace
