#pragma once

#include <algorithm>
#include <array>

// Where everything sits: the window, its panels and controls, and the images and colour cells of
// the control sheet, in skin pixels. Drawing, hit testing and the end-to-end test all read this
// table; no other file states a position.
namespace skin_layout {

// x .. x + width - 1 by y .. y + height - 1.
struct Rect {
    int x, y, width, height;

    constexpr bool contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    // The rectangle with `by` more pixels on every side.
    constexpr Rect grown(int by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool operator==(const Rect&) const = default;
};

inline constexpr int kWindowWidth = 256;
inline constexpr int kWindowHeight = 128;

// What the panels hold; each panel is its area with a one-pixel bevel around it.
inline constexpr Rect kTitleArea{69, 3, 158, 12};    // the visible part of the title line
inline constexpr Rect kSpectrumArea{7, 20, 240, 64}; // bars, peak markers and scroll text
inline constexpr Rect kSeekArea{7, 90, 201, 12};     // where the seek indicator moves
inline constexpr Rect kTimeArea{213, 90, 34, 12};    // the elapsed time, right-aligned
inline constexpr Rect kVolumeArea{161, 108, 86, 12}; // where the volume indicator moves

// Spectrum: 80 bars, two pixels wide, one pixel apart.
inline constexpr int kBandCount = 80;
inline constexpr int kBarPitch = 3;
inline constexpr int kBarWidth = 2;
inline constexpr int kBarHeight = 63; // the bar gradient's length in the sheet

// The rendered title is at least this wide, and turns back once its offset plus the bounce width
// reaches its width.
inline constexpr int kTitleMinWidth = 190;
inline constexpr int kTitleBounceWidth = 160;

// Width the scroll text is word-wrapped to: it scrolls over the spectrum.
inline constexpr int kScrollWidth = kSpectrumArea.width;

// The seek and volume indicators.
inline constexpr int kIndicatorWidth = 16;
inline constexpr int kIndicatorHeight = 12;
// The cursor holds a dragged indicator this many pixels right of its left edge.
inline constexpr int kGripOffset = 8;
// One channel's device volume runs 0 .. kMaxVolume.
inline constexpr int kMaxVolume = 65535;

// An indicator moves along the top of its panel area, and a press anywhere in that area grabs it.
// A drag keeps it inside the area: the seek indicator runs 7..192 (185 pixels for the whole
// track), the volume indicator 161..231 (70 pixels for 0..65535). What the window places by
// itself (the seek position every tick, the device volume at start-up) keeps the same scale but
// may run two pixels further, over the panel's right bevel: up to 194 and 233.
struct IndicatorTrack {
    Rect area;

    constexpr int y() const { return area.y; }
    constexpr int minX() const { return area.x; }
    constexpr int dragTravel() const { return area.width - kIndicatorWidth; }
    constexpr int dragMaxX() const { return minX() + dragTravel(); }
    constexpr int shownMaxX() const { return dragMaxX() + 2; }
    // The indicator's x while the cursor is at `cursorX`.
    constexpr int dragX(int cursorX) const {
        return std::clamp(cursorX - kGripOffset, minX(), dragMaxX());
    }
};
inline constexpr IndicatorTrack kSeekTrack{kSeekArea};
inline constexpr IndicatorTrack kVolumeTrack{kVolumeArea};

// Colour cells of the control sheet.
inline constexpr int kEdgeLightRow = 12; // top/left edge colour of a panel's column
inline constexpr int kEdgeDarkRow = 13;  // bottom/right edge colour
inline constexpr int kFillRow = 11;      // panel fill colour
inline constexpr int kTextRow = 10;      // text colour
inline constexpr int kWhiteFillRow = 14; // "fill row" meaning: no fill, only the bevel
inline constexpr int kGradientX = 244;   // bar gradient: (244 + i, 12 + j), i = 0..62, j = 0..1
inline constexpr int kGradientY = 12;
inline constexpr int kPeakColumn = 307;     // peak-marker fill (row 12) and edges (row 13)
inline constexpr int kFrameColumn = 308;    // window frame edges
inline constexpr int kTitleColumn = 309;    // title text (row 10) and panel (row 11)
inline constexpr int kSpectrumColumn = 310; // scroll text (row 10) and spectrum panel (row 11)
inline constexpr int kSeekColumn = 311;     // seek and time panels
inline constexpr int kTimeTextColumn = 312; // time text (row 10)
inline constexpr int kVolumeColumn = 313;   // volume panel

// The smallest control sheet that holds every image and colour cell.
inline constexpr int kSheetWidth = 328;
inline constexpr int kSheetHeight = 14;

// A panel: the area it holds and the sheet column of its colours.
struct PanelSpec {
    Rect area;
    int column;
};
// Drawn onto the back buffer in this order; where two bevels meet, the later one is on top.
inline constexpr std::array<PanelSpec, 5> kPanels = {{
    {kVolumeArea, kVolumeColumn},
    {kSeekArea, kSeekColumn},
    {kTitleArea, kTitleColumn},
    {kSpectrumArea, kSpectrumColumn},
    {kTimeArea, kSeekColumn},
}};

// The controls' ids, which are also the window's command ids: a click sends the id of its button.
// The end of a track runs kNext as well. The play list's menu commands are in
// ui/core/CommandId.h.
enum ControlId : int {
    kPrevious = 2000,
    kPlay = 2001,
    kPause = 2002,
    kStop = 2003,
    kNext = 2004,
    kOpen = 2005, // shows the play list
    kLoop = 2006,
    kAbout = 2007,
    kMinimize = 2008,
    kExit = 2010,
    kSeekIndicator = 2011,
    kVolumeIndicator = 2012,
};

// A control: its id, text (also its tooltip), rectangle in the window, and the sheet x of its
// image (`activeSheetX` is the image for the highlighted state; equal to `sheetX` for controls
// that have one look).
struct ControlSpec {
    int id;
    const char* text;
    Rect rect;
    int sheetX;
    int activeSheetX;
    bool isButton;
};

// In the order the tooltips are registered; the two indicators last, at the left end of their
// tracks.
inline constexpr std::array<ControlSpec, 12> kControls = {{
    {kPrevious, "Previous", {6, 107, 20, 14}, 0, 0, true},
    {kPlay, "Play", {26, 107, 20, 14}, 20, 40, true},
    {kPause, "Pause", {46, 107, 20, 14}, 60, 80, true},
    {kStop, "Stop", {66, 107, 20, 14}, 100, 120, true},
    {kNext, "Next", {86, 107, 20, 14}, 140, 140, true},
    {kExit, "Exit Tunpak", {243, 3, 10, 10}, 318, 318, true},
    {kMinimize, "Minimize Tunpak", {231, 3, 10, 10}, 308, 308, true},
    {kOpen, "Open Tunpak File(s)", {112, 107, 20, 14}, 160, 160, true},
    {kLoop, "Loop", {136, 108, 16, 12}, 276, 292, true},
    {kAbout, "About Tunpak", {2, 2, 64, 14}, 180, 180, true},
    {kSeekIndicator,
     "Progress Indicator",
     {kSeekTrack.minX(), kSeekTrack.y(), kIndicatorWidth, kIndicatorHeight},
     244,
     244,
     false},
    {kVolumeIndicator,
     "Volume",
     {kVolumeTrack.minX(), kVolumeTrack.y(), kIndicatorWidth, kIndicatorHeight},
     260,
     260,
     false},
}};

// The layout entry of a control id, or null.
constexpr const ControlSpec* controlSpec(int id) {
    for (const ControlSpec& spec : kControls) {
        if (spec.id == id) {
            return &spec;
        }
    }
    return nullptr;
}

} // namespace skin_layout
