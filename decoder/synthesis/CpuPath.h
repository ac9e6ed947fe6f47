#pragma once

// The one place that decides which variant of the decoder's hot loops this processor runs.
// Every variant gives bit-identical results; they differ only in speed. Each hot loop keeps a
// table of its variants by level and calls the entry of `cpuLevelAtStart`.
//
//   constexpr Kernel kernelByLevel[cpuLevelCount] = TUNPAK_BY_CPU_LEVEL(&kernelBaseline,
//                                                                       &kernelAvx2);
//   kernelByLevel[int(cpuLevelAtStart)](...);
//
// It lives in the synthesis library because that is the lowest of the decoder's libraries.

// x86-64 builds with GCC or Clang compile the AVX2 variants; elsewhere only the baseline exists.
#if defined(__x86_64__) && defined(__GNUC__)
#define TUNPAK_AVX2_VARIANTS 1
#define TUNPAK_BY_CPU_LEVEL(baseline, avx2)                                                        \
    { baseline, avx2 }
#else
#define TUNPAK_AVX2_VARIANTS 0
// The AVX2 variant is not built: the baseline serves every level.
#define TUNPAK_BY_CPU_LEVEL(baseline, avx2)                                                        \
    { baseline, baseline }
#endif

enum class CpuLevel : int {
    Baseline = 0, // any processor of the target architecture
    Avx2 = 1,     // x86-64 with AVX2 and FMA
};
inline constexpr int cpuLevelCount = 2;

// Checked once while the program starts. Zero (Baseline) before that, which runs anywhere, so
// a static initialiser that decodes before it still works.
extern const CpuLevel cpuLevelAtStart;

// What this processor supports, asked again (for tests).
CpuLevel detectCpuLevel();
