#include "ui/skin/WindowPreview.h"

#include "source/ContainerTrailer.h"
#include "source/TrackSource.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <cairo.h>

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

bool readTrack(const char* path, PreviewTrack& track) {
    auto source = std::make_unique<TrackSource>();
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

// RGB24: the same memory as ARGB32, written as an RGB picture without an alpha channel.
bool writePng(Surface& picture, const char* path) {
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        picture.bytes(), CAIRO_FORMAT_RGB24, picture.width(), picture.height(), picture.stride());
    const bool written = cairo_surface_write_to_png(image, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return written;
}

} // namespace

int renderWindowPreview(const char* wrappedPathOrNull, const char* pngPath) {
    PreviewTrack track;
    if (wrappedPathOrNull != nullptr && !readTrack(wrappedPathOrNull, track)) {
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

    // The window after the first timer tick of a stopped track at position 0.
    SkinSurfaces skin;
    prepareSkin(skin, info);
    scrollTitle(skin);
    std::array<int, skin_layout::kBandCount> levels{};
    std::array<int, skin_layout::kBandCount> peaks{};
    peaks.fill(1);
    paintSpectrumPicture(skin, levels, peaks, 0);
    TimeAndSeekUpdate update = updateTimeAndSeek(skin, 0, info.durationSeconds);

    ControlLook look{track.opened ? PlayerState::Stopped : PlayerState::NoTrack, false};
    Surface window =
        composeWindow(skin, look, update.seekX.value_or(skin_layout::kSeekTrack.minX()),
                      skin_layout::volumeIndicatorX(kFullVolume));
    return writePng(window, pngPath) ? 0 : 2;
}
