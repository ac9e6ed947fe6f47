#pragma once

#include <array>

// Where everything sits: the window, its panels and controls, and the images and colour cells of
// the control sheet. Window and sheet coordinates are in skin pixels.
namespace skin_layout {

inline constexpr int kWindowWidth = 256;
inline constexpr int kWindowHeight = 128;

// Spectrum area inside its panel; 80 bars, two pixels wide, one pixel apart.
inline constexpr int kSpectrumX = 7;
inline constexpr int kSpectrumY = 20;
inline constexpr int kSpectrumWidth = 240;
inline constexpr int kSpectrumHeight = 64;
inline constexpr int kBandCount = 80;
inline constexpr int kBarPitch = 3;
inline constexpr int kBarWidth = 2;
inline constexpr int kBarHeight = 63; // the bar gradient's length in the sheet

// Title line viewport and the minimum width of the rendered title.
inline constexpr int kTitleX = 69;
inline constexpr int kTitleY = 3;
inline constexpr int kTitleViewWidth = 158;
inline constexpr int kTitleHeight = 12;
inline constexpr int kTitleMinWidth = 190;
// The title turns back once its offset plus this width reaches the title's width.
inline constexpr int kTitleBounceWidth = 160;

// Elapsed time text.
inline constexpr int kTimeX = 213;
inline constexpr int kTimeY = 90;
inline constexpr int kTimeWidth = 34;
inline constexpr int kTimeHeight = 12;

// Seek indicator travel for the timer's display (the mouse drag uses 7..192).
inline constexpr int kSeekY = 90;
inline constexpr int kSeekMinX = 7;
inline constexpr int kSeekMaxX = 194;
inline constexpr int kSeekTravel = 185;

// Volume indicator: 72 pixels of travel for the whole 0..65535 range shown at start-up.
inline constexpr int kVolumeY = 108;
inline constexpr int kVolumeMinX = 161;
inline constexpr double kVolumeToPixels = 0.0010986495765621424;

// Width the scroll text is word-wrapped to.
inline constexpr int kScrollWidth = 240;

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

// Command ids of the controls; a click sends the id of its button.
enum ControlId : int {
    kPrevious = 2000,
    kPlay = 2001,
    kPause = 2002,
    kStop = 2003,
    kNext = 2004,
    kOpen = 2005,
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
    int x, y, width, height;
    int sheetX;
    int activeSheetX;
    bool isButton;
};

// In the order the tooltips are registered; the two indicators last.
inline constexpr std::array<ControlSpec, 12> kControls = {{
    {kPrevious, "Previous", 6, 107, 20, 14, 0, 0, true},
    {kPlay, "Play", 26, 107, 20, 14, 20, 40, true},
    {kPause, "Pause", 46, 107, 20, 14, 60, 80, true},
    {kStop, "Stop", 66, 107, 20, 14, 100, 120, true},
    {kNext, "Next", 86, 107, 20, 14, 140, 140, true},
    {kExit, "Exit Tunpak", 243, 3, 10, 10, 318, 318, true},
    {kMinimize, "Minimize Tunpak", 231, 3, 10, 10, 308, 308, true},
    {kOpen, "Open Tunpak File(s)", 112, 107, 20, 14, 160, 160, true},
    {kLoop, "Loop", 136, 108, 16, 12, 276, 292, true},
    {kAbout, "About Tunpak", 2, 2, 64, 14, 180, 180, true},
    {kSeekIndicator, "Progress Indicator", 7, 90, 16, 12, 244, 244, false},
    {kVolumeIndicator, "Volume", 161, 108, 16, 12, 260, 260, false},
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
