#include "playback/SpectrumAnalyzer.h"

#include <cmath>
#include <cstring>

bool SpectrumAnalyzer::create(int length) {
    if (length < 2 || (length & (length - 1)) != 0) {
        return false;
    }
    transformLength = length;
    stageCount = 0;
    for (int rest = length - 1; rest != 0; rest >>= 1) {
        ++stageCount;
    }
    scale = std::sqrt(static_cast<double>(length));

    bitReverse = std::make_unique<int[]>(length);
    int j = 0;
    for (int i = 0; i < length - 1; ++i) {
        bitReverse[i] = j;
        int b = length / 2;
        while (b <= j) {
            j -= b;
            b /= 2;
        }
        j += b;
    }
    bitReverse[length - 1] = length - 1;

    const double pi = 2.0 * std::asin(1.0);
    twiddles = std::make_unique<Complex[]>(length);
    for (int s = 1; s <= stageCount; ++s) {
        const int span = 1 << s;
        Complex* stage = &twiddles[(1 << (s - 1)) - 1];
        for (int k = 0; k < span / 2; ++k) {
            const double angle = 2.0 * pi * k / span;
            stage[k] = {std::cos(angle), -std::sin(angle)};
        }
    }
    work = std::make_unique<Complex[]>(length);
    history = std::make_unique<double[]>(length);
    return true;
}

void SpectrumAnalyzer::destroy() {
    bitReverse.reset();
    work.reset();
    twiddles.reset();
    history.reset();
    transformLength = 0;
    stageCount = 0;
    scale = 0;
}

void SpectrumAnalyzer::feed(const double* samples, int count) {
    const int n = transformLength;
    if (n == 0) {
        return;
    }
    if (count < 0) {
        count = 0;
    }
    if (count < n) {
        std::memmove(history.get(), history.get() + count,
                     static_cast<std::size_t>(n - count) * sizeof(double));
        if (count > 0) {
            std::memcpy(history.get() + (n - count), samples,
                        static_cast<std::size_t>(count) * sizeof(double));
        }
    } else {
        std::memcpy(history.get(), samples, static_cast<std::size_t>(n) * sizeof(double));
    }
    for (int i = 0; i < n; ++i) {
        work[bitReverse[i]] = {history[i], 0.0};
    }
}

void SpectrumAnalyzer::transform() {
    const int n = transformLength;
    int half = 1;
    for (int s = 1; s <= stageCount; ++s) {
        const int span = 2 * half;
        const Complex* w = stageTwiddles(s);
        for (int j = 0; j < half; ++j) {
            const Complex wj = w[j];
            for (int b = j; b < n; b += span) {
                Complex& lower = work[b + half];
                Complex& upper = work[b];
                const Complex t = {wj.re * lower.re - wj.im * lower.im,
                                   lower.im * wj.re + wj.im * lower.re};
                lower = {upper.re - t.re, upper.im - t.im};
                upper = {upper.re + t.re, upper.im + t.im};
            }
        }
        half = span;
    }
}

void SpectrumAnalyzer::clearWork() {
    for (int i = 0; i < transformLength; ++i) {
        work[i] = {};
    }
}

double SpectrumAnalyzer::magnitude(int bin) const {
    if (bin < 0 || bin >= transformLength) {
        return 0.0;
    }
    const Complex& x = work[bin];
    return std::sqrt(x.re * x.re + x.im * x.im) / scale;
}
