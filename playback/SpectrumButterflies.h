#pragma once

#include "decoder/synthesis/CpuPath.h"
#include "playback/SpectrumAnalyzer.h"

// The butterfly passes of the analyser's transform, one variant per CPU level. Every variant
// gives the same bits for every entry: each butterfly forms the same two products per sum and
// rounds them, sums and differences in the same order (no fused multiply-add anywhere).
//
//   t = w[j] x lower[j]   (t.re = w.re l.re - w.im l.im,  t.im = l.im w.re + w.im l.re)
//   lower[j] = upper[j] - t,  upper[j] = upper[j] + t

// The portable variant: plain scalar code.
void stagePassPortable(SpectrumAnalyzer::Complex* work, int length, int half,
                       SpectrumAnalyzer::StageTwiddles twiddles, const int* positions,
                       int pairCount, int singleCount);

void firstStagesPassPortable(SpectrumAnalyzer::Complex* work, const int* starts,
                             const double* samples, const int* reverse,
                             const SpectrumAnalyzer::Complex* twiddles, int transformLength);

// The variant for `level` (the portable one where the build has no other). Runs only on a
// processor that has that level.
SpectrumAnalyzer::StagePass stagePassFor(CpuLevel level);
SpectrumAnalyzer::FirstStagesPass firstStagesPassFor(CpuLevel level);
