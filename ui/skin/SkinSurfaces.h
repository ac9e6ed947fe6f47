#pragma once

#include "playback/Player.h"
#include "ui/skin/IndicatorScale.h"
#include "ui/skin/SkinLayout.h"

#include "ui/skin/Surface.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The rendering state of the window: off-screen 32-bit surfaces (see Surface) built
// from the two skin bitmaps whenever a track is opened, and the little state of the title scroll.
// One exists, owned by the main window; UI thread only.
//
//   SkinSurfaces skin;
//   prepareSkin(skin, SkinTrackInfo{});                         // built-in skin, no track
//   ... after a successful open:
//   releaseSkin(skin); prepareSkin(skin, skinTrackInfo(player));
//   ... every 100 ms, each step returns the window rectangles it changed, to be repainted
//   from skin.windowPicture:
//   repaint(scrollTitle(skin));
//   for (const skin_layout::Rect& r : paintSpectrumPicture(skin, levels, peaks, player.position()))
//       repaint(r);
//   repaint(updateTimeAndSeek(skin, player.position(), player.durationSeconds()).timeRect);
// Text is drawn in the UI font (see SkinText.h).
struct SkinSurfaces {
    Surface backBuffer;                 // 256 x 128: background, panels and frame
    Surface controlSheet;               // the control sheet as decoded
    Surface spectrumLit;                // 240 x 64: every bar fully lit
    Surface spectrumPeak;               // 240 x 64: the peak-marker colour
    Surface titleStrip;                 // the title line on white (white is transparent)
    skin_layout::Rect titleRect{};      // (0, 0, width >= 190, 12)
    Surface scrollStrip;                // the scroll text word-wrapped to 240 pixels on white
    skin_layout::Rect scrollRect{};     // (0, 0, 240, height)
    Surface timeStrip;                  // 34 x 12: the elapsed time
    std::int64_t shownTimeSeconds = -1; // the second timeStrip shows; -1 before the first tick
    // What the window shows: the back buffer with the title, spectrum and time drawn over it by
    // the timer work. The window paints from this picture.
    Surface windowPicture;
    int titleOffset = 0;   // first visible column of titleStrip; 0 for every track
    int titleStep = 1;     // +1 or -1; keeps its direction from one track to the next
    double scrollRate = 0; // scroll-text rows per tenth of a second of playing position
    bool hasScrollText = false;
    Pixel titleTextColor = 0; // taken from the sheet by prepareSkin
    Pixel scrollTextColor = 0;
    Pixel timeTextColor = 0;
    bool prepared = false; // the surfaces exist
};

// What prepareSkin takes from the opened track. Empty skin blocks (or blocks that do not decode)
// are replaced by the built-in skin for that slot. An empty path means "no track yet".
struct SkinTrackInfo {
    std::string_view path;           // the track's path; the title shows its last component
    double durationSeconds = 0;      // TrackSource::durationSeconds
    std::string_view sampleRateText; // Player::sampleRateText, e.g. "44.1"
    std::string_view bitrateText;    // Player::bitrateText, e.g. "128" or "VBR"
    // The scroll text's bytes (UTF-8, or Windows-1252 when not valid UTF-8); none for plain files.
    std::optional<std::string_view> scrollText;
    std::span<const std::uint8_t> backgroundBitmap;   // packed DIB (Player::backgroundBitmap)
    std::span<const std::uint8_t> controlSheetBitmap; // packed DIB (Player::controlSheetBitmap)
};

// Result of the timer's time and seek step.
struct TimeAndSeekUpdate {
    skin_layout::Rect timeRect{}; // window rectangle repainted with the new time; empty when the
                                  // time shown has not changed
    std::optional<int> seekX;     // where the seek indicator goes (y 90), when the track is >= 1 s
};

// What the controls need to know about the rest of the window when they draw: the player's state
// and the loop flag.
struct ControlLook {
    PlayerState playerState = PlayerState::NoTrack;
    bool loopEnabled = false;
};

// What the player's open track gives the skin.
SkinTrackInfo skinTrackInfo(const Player& player);

// Builds every surface for the current track (see SkinTrackInfo) and sets windowPicture to the
// back buffer. titleOffset restarts at 0; titleStep is kept.
void prepareSkin(SkinSurfaces& skin, const SkinTrackInfo& track);
// Drops all surfaces; painting then shows nothing until the next prepareSkin.
void releaseSkin(SkinSurfaces& skin);

// The title line (UTF-8): "    name  <m:ss> 44.1kHz 128kbps    " ("    Tunpak Player    " without
// track).
std::string titleLine(const SkinTrackInfo& track);

// Sheet x of a control's image for the player state and loop flag (see skin_layout::kControls).
int sheetXForControl(int controlId, PlayerState playerState, bool loopEnabled);
// The control's look: the back buffer under `controlRect` (window coordinates) with the sheet
// image at `sheetX` blended on, shifted one pixel right and down when pressed.
Surface composeControl(const SkinSurfaces& skin, const skin_layout::Rect& controlRect, int sheetX,
                       bool pressed);
// The whole window as one picture: windowPicture with every control at its place (the seek and
// volume indicators at x seekX and volumeX), none pressed.
Surface composeWindow(const SkinSurfaces& skin, const ControlLook& look, int seekX, int volumeX);

// Timer work. Each returns what it redrew in windowPicture (window coordinates).
skin_layout::Rect scrollTitle(SkinSurfaces& skin);
TimeAndSeekUpdate updateTimeAndSeek(SkinSurfaces& skin, std::uint32_t positionTenths,
                                    double durationSeconds);
// Rectangles side by side across the spectrum area, one per group of bar columns at most: held
// in place, since the timer asks for them ten times a second.
struct SpectrumChanges {
    static constexpr int kCapacity = 20;
    std::array<skin_layout::Rect, kCapacity> rects{};
    int count = 0;

    const skin_layout::Rect* begin() const { return rects.data(); }
    const skin_layout::Rect* end() const { return rects.data() + count; }
    bool empty() const { return count == 0; }
};

// The spectrum picture: bars at `bandLevel` (0..63), peak markers at `peakLevel` (1..64; 0 means
// none), the scroll text at the playing position. 80 entries each. Returns rectangles, side by
// side, that cover the pixels that changed in windowPicture (none when the picture is as it was).
SpectrumChanges paintSpectrumPicture(SkinSurfaces& skin, std::span<const int> bandLevel,
                                     std::span<const int> peakLevel, std::int32_t positionTenths);

// "%d:%02d" of position / 600 and (position / 10) mod 60: 12345 -> "20:34".
std::string timeText(std::uint32_t positionTenths);
// First row of the scroll text shown at a position.
int scrollTextOffset(const SkinSurfaces& skin, std::int32_t positionTenths);
