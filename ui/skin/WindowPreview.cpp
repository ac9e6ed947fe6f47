#include "ui/skin/WindowPreview.h"

#include "playback/SpectrumAnalyzer.h"
#include "playback/SpectrumBands.h"
#include "source/ContainerTrailer.h"
#include "source/TrackSource.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A wrapped file's scroll text longer than this is cut for the preview.
constexpr std::uint32_t kMaxPreviewScrollBytes = 1 << 20;
// The software volume starts at full scale on both channels.
constexpr std::uint32_t kFullVolume = 0xFFFFFFFF;

// Everything the window takes from an opened file.
struct PreviewTrack {
    std::string path;
    double durationSeconds = 0;
    std::string sampleRateText;
    std::string bitrateText;
    std::optional<std::string> scrollText;
    std::vector<std::uint8_t> backgroundBitmap;
    std::vector<std::uint8_t> controlSheetBitmap;
    bool opened = false;
};

// Skins and scroll text straight from the trailer, for a wrapped file whose music does not open.
bool readWrappedParts(const char* path, PreviewTrack& track) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    ContainerTrailer trailer;
    long long size = fileSizeOf(file);
    bool ok = size > 0 && readContainerTrailer(file, trailer);
    if (ok) {
        track.backgroundBitmap =
            readSkinBitmap(file, trailer.backgroundOffset, trailer.backgroundSize, size);
        track.controlSheetBitmap =
            readSkinBitmap(file, trailer.controlSheetOffset, trailer.controlSheetSize, size);
        std::uint32_t length = std::min(trailer.scrollLength, kMaxPreviewScrollBytes);
        std::string text(length, '\0');
        if (std::uint64_t(trailer.scrollOffset) + length <= std::uint64_t(size) &&
            std::fseek(file, long(trailer.scrollOffset), SEEK_SET) == 0) {
            text.resize(std::fread(text.data(), 1, length, file));
        } else {
            text.clear();
        }
        track.scrollText = text;
    }
    std::fclose(file);
    return ok;
}

bool readTrack(const char* path, PreviewTrack& track, std::unique_ptr<TrackSource>& source) {
    source = std::make_unique<TrackSource>();
    if (!source->open(path)) {
        return readWrappedParts(path, track);
    }
    track.opened = true;
    track.path = source->trackFile().path();
    track.durationSeconds = source->stream().durationSeconds();
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", source->stream().sampleRate() * 0.001);
    track.sampleRateText = text.data();
    if (source->stream().headerSaysVariableRate()) {
        track.bitrateText = "VBR";
    } else {
        std::snprintf(text.data(), text.size(), "%u",
                      std::uint32_t(source->stream().bitrate()) / 1000);
        track.bitrateText = text.data();
    }
    if (source->extras().scrollText()) {
        track.scrollText = std::string(source->extras().scrollText());
    }
    track.backgroundBitmap = source->extras().backgroundBitmap();
    track.controlSheetBitmap = source->extras().controlSheetBitmap();
    return true;
}

// The transform the player's analyser runs over the played samples.
constexpr int kTransformLength = 8192;
// Frames decoded after the seek before the samples count: their bit reservoir lies before it.
constexpr int kWarmUpFrames = 2;

// The bars the timer shows at `positionTenths`: the track's samples from there (the channels
// averaged, as the player feeds its analyser) through one transform, the peaks one above.
void spectrumAt(TrackSource& source, std::uint32_t positionTenths,
                std::array<int, skin_layout::kBandCount>& levels,
                std::array<int, skin_layout::kBandCount>& peaks) {
    const std::uint32_t rate = source.stream().sampleRate();
    const int channels = std::max(source.outputFormat().channelCount, 1);
    source.seekToSample(std::uint64_t(positionTenths) * rate / 10);
    source.restartDecoder();
    std::vector<double> samples;
    std::int16_t pcm[kMaxFramePcmBytes / 2];
    for (int frame = 0; samples.size() < std::size_t(kTransformLength); ++frame) {
        const DecodedFrame decoded = source.decodeNextFrame(pcm);
        if (decoded.status != DecodeStatus::Pcm) {
            break;
        }
        if (frame < kWarmUpFrames) {
            continue;
        }
        const int count = decoded.bytes / 2 / channels;
        for (int i = 0; i < count; ++i) {
            samples.push_back(channels >= 2 ? double((pcm[2 * i] + pcm[2 * i + 1]) / 2) : pcm[i]);
        }
    }
    SpectrumAnalyzer analyzer;
    SpectrumBands bands;
    initSpectrumBands(bands);
    if (!samples.empty() && analyzer.create(kTransformLength)) {
        analyzer.feed(samples.data(), int(std::min<std::size_t>(samples.size(), kTransformLength)));
        analyzer.transform();
        applyBandMagnitudes(bands, analyzer, rate);
        analyzer.destroy();
    }
    updatePeakLevels(bands);
    std::copy(bands.bandLevel.begin(), bands.bandLevel.end(), levels.begin());
    std::copy(bands.peakLevel.begin(), bands.peakLevel.end(), peaks.begin());
}

// Each skin pixel as a square of `scale` pixels.
Surface scaled(const Surface& picture, int scale) {
    if (scale <= 1) {
        return picture;
    }
    Surface out(picture.width() * scale, picture.height() * scale);
    for (int y = 0; y < out.height(); ++y) {
        const Pixel* from = picture.row(y / scale);
        Pixel* to = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            to[x] = from[x / scale];
        }
    }
    return out;
}

// RGB24: the same memory as ARGB32, written as an RGB picture without an alpha channel.
bool writePng(Surface& picture, const char* path) {
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        picture.bytes(), CAIRO_FORMAT_RGB24, picture.width(), picture.height(), picture.stride());
    const bool written = cairo_surface_write_to_png(image, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return written;
}

} // namespace

int renderWindowPreview(const char* wrappedPathOrNull, const char* pngPath,
                        const PreviewOptions& options) {
    PreviewTrack track;
    std::unique_ptr<TrackSource> source;
    if (wrappedPathOrNull != nullptr && !readTrack(wrappedPathOrNull, track, source)) {
        return 1;
    }

    SkinTrackInfo info;
    info.path = track.path;
    info.durationSeconds = track.durationSeconds;
    info.sampleRateText = track.sampleRateText;
    info.bitrateText = track.bitrateText;
    if (track.scrollText) {
        info.scrollText = *track.scrollText;
    }
    info.backgroundBitmap = track.backgroundBitmap;
    info.controlSheetBitmap = track.controlSheetBitmap;

    // The window after the first timer tick of a stopped track at position 0, or of a track
    // playing at 30 s (half way through a shorter one).
    SkinSurfaces skin;
    prepareSkin(skin, info);
    scrollTitle(skin);
    std::array<int, skin_layout::kBandCount> levels{};
    std::array<int, skin_layout::kBandCount> peaks{};
    peaks.fill(1);
    const bool playing = options.playing && track.opened && source != nullptr;
    std::uint32_t positionTenths = 0;
    if (playing) {
        const double seconds =
            std::clamp(std::min(kPlayingPreviewSeconds, info.durationSeconds / 2), 0.0, 1e6);
        positionTenths = std::uint32_t(seconds * 10.0);
        spectrumAt(*source, positionTenths, levels, peaks);
    }
    paintSpectrumPicture(skin, levels, peaks, std::int32_t(positionTenths));
    TimeAndSeekUpdate update = updateTimeAndSeek(skin, positionTenths, info.durationSeconds);

    ControlLook look{playing        ? PlayerState::Playing
                     : track.opened ? PlayerState::Stopped
                                    : PlayerState::NoTrack,
                     false};
    Surface window =
        composeWindow(skin, look, update.seekX.value_or(skin_layout::kSeekTrack.minX()),
                      skin_layout::volumeIndicatorX(kFullVolume));
    Surface shown = scaled(window, std::clamp(options.scale, 1, kMaxPreviewScale));
    return writePng(shown, pngPath) ? 0 : 2;
}
