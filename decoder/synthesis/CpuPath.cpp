/*
 * Queries the compiler's CPU feature builtins and reports Avx2 only when AVX2 and FMA are both
 * present.
 */
#include "decoder/synthesis/CpuPath.h"

CpuLevel detectCpuLevel() {
#if TUNPAK_AVX2_VARIANTS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return CpuLevel::Avx2;
    }
#endif
    return CpuLevel::Baseline;
}

const CpuLevel cpuLevelAtStart = detectCpuLevel();
