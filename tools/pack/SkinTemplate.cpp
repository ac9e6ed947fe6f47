/*
 * Writes a starting point for making skins: the two built-in pictures and a Markdown map of the
 * control sheet, into one folder. writeSkinTemplate decodes each built-in bitmap to a surface and
 * saves it as PNG, or as BMP when that fails. The map is generated from the skin_layout tables, so
 * its coordinates follow them when they change. The int it returns serves as the program's exit
 * status, and `message` carries either the list of files or the reason for failure.
 */
#include "tools/pack/SkinTemplate.h"

#include "source/FileOpen.h"
#include "tools/pack/PictureIntake.h"
#include "tools/pack/SkinBitmapFile.h"
#include "ui/skin/BuiltInSkin.h"
#include "ui/skin/PackedDib.h"
#include "ui/skin/SkinLayout.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sl = skin_layout;

namespace {

// The " | " in the middle is also the Markdown column border, so one call fills the last two
// columns of a row. Four ints of at most 11 characters, 8 of punctuation and the final zero make
// 53, within the 64.
std::string cell(int x, int y, int width, int height) {
    char text[64];
    std::snprintf(text, sizeof text, "%d, %d | %d x %d", x, y, width, height);
    return text;
}

// The picture as the BMP file the player reads, for builds that write no PNG.
std::vector<unsigned char> bmpFile(const Surface& picture) {
    std::vector<std::uint32_t> rgb;
    rgb.reserve(std::size_t(picture.width()) * std::size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        // Pixels are copied whole; bmpFileFromPixels ignores whatever lies above the low 24 bits.
        rgb.insert(rgb.end(), picture.row(y), picture.row(y) + picture.width());
    }
    return bmpFileFromPixels(picture.width(), picture.height(), rgb);
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(pathFromUtf8(path.c_str()), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

// Emits the controls first, then the spectrum gradient, then the single-pixel colours, each as one
// table row. A new kind of cell needs a row here, or people drawing a skin won't learn of it.
std::string skinMapText() {
    std::string map = "| what | x, y | width x height |\n"
                      "|---|---|---|\n";
    for (const sl::ControlSpec& c : sl::kControls) {
        const std::string name = c.text;
        // A knob gets one row only; the active picture is looked at for buttons alone.
        if (!c.isButton) {
            map +=
                "| " + name + " knob | " + cell(c.sheetX, 0, c.rect.width, c.rect.height) + " |\n";
            continue;
        }
        map += "| " + name + " button | " + cell(c.sheetX, 0, c.rect.width, c.rect.height) + " |\n";
        // Equal positions mean that the button has no separate active picture, and a second row
        // would only repeat the first.
        if (c.activeSheetX != c.sheetX) {
            map += "| " + name + " button, active | " +
                   cell(c.activeSheetX, 0, c.rect.width, c.rect.height) + " |\n";
        }
    }
    map += "| spectrum bars: the colour at each height, bottom (left) to top (right), two rows | " +
           cell(sl::kGradientX, sl::kGradientY, sl::kBarHeight, 2) + " |\n";
    // One pixel of the sheet that sets one colour: `column` is its x and `row` its y. Mostly the
    // column picks the part of the window and the row picks text, fill, light edge or dark edge.
    struct ColourCell {
        int column;
        int row;
        const char* colours;
    };
    const ColourCell cells[] = {
        {sl::kPeakColumn, sl::kEdgeLightRow, "spectrum peak markers"},
        {sl::kPeakColumn, sl::kEdgeDarkRow, "spectrum peak markers' edges"},
        {sl::kFrameColumn, sl::kEdgeLightRow, "window frame, top and left edge"},
        {sl::kFrameColumn, sl::kEdgeDarkRow, "window frame, bottom and right edge"},
        {sl::kTitleColumn, sl::kTextRow, "title text"},
        {sl::kTitleColumn, sl::kFillRow, "title panel"},
        {sl::kTitleColumn, sl::kEdgeLightRow, "title panel, top and left edge"},
        {sl::kTitleColumn, sl::kEdgeDarkRow, "title panel, bottom and right edge"},
        {sl::kSpectrumColumn, sl::kTextRow, "scroll text over the spectrum"},
        {sl::kSpectrumColumn, sl::kFillRow, "spectrum panel"},
        {sl::kSpectrumColumn, sl::kEdgeLightRow, "spectrum panel, top and left edge"},
        {sl::kSpectrumColumn, sl::kEdgeDarkRow, "spectrum panel, bottom and right edge"},
        {sl::kSeekColumn, sl::kFillRow, "seek and time panels"},
        {sl::kSeekColumn, sl::kEdgeLightRow, "seek and time panels, top and left edge"},
        {sl::kSeekColumn, sl::kEdgeDarkRow, "seek and time panels, bottom and right edge"},
        {sl::kTimeTextColumn, sl::kTextRow, "time text"},
        {sl::kVolumeColumn, sl::kFillRow, "volume panel"},
        {sl::kVolumeColumn, sl::kEdgeLightRow, "volume panel, top and left edge"},
        {sl::kVolumeColumn, sl::kEdgeDarkRow, "volume panel, bottom and right edge"},
    };
    for (const ColourCell& c : cells) {
        map += "| colour: " + std::string(c.colours) + " | " + cell(c.column, c.row, 1, 1) + " |\n";
    }
    return map;
}

int writeSkinTemplate(const std::string& dir, std::string& message) {
    std::error_code error;
    const std::filesystem::path folder = pathFromUtf8(dir.c_str());
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is no error, so the error code is tested and not the call's
    // return value.
    if (error) {
        message = "cannot make the folder " + dir + ": " + error.message();
        return 1;
    }
    // The names become the file names, without extension; the map's text below mentions both, so a
    // change here must be made there too.
    const struct {
        const char* name;
        std::span<const std::uint8_t> dib;
    } pictures[] = {{"background", builtInBackgroundDib()}, {"controls", builtInControlSheetDib()}};
    std::string written;
    for (const auto& p : pictures) {
        const std::string base = (folder / p.name).string();
        const Surface picture = bitmapFromPackedDib(p.dib);
        std::string why;
        std::string path = base + ".png";
        // Any failure to save the PNG leads to the BMP, not just a build without PNG support, and
        // the reason in `why` is dropped. Only a failed BMP ends the run; files written before it
        // stay in the folder.
        if (!savePicturePng(picture, path, why)) {
            path = base + ".bmp";
            if (!writeFile(path, bmpFile(picture))) {
                message = "cannot write " + path;
                return 1;
            }
        }
        // Each path brings its own trailing space, so the map's path can follow directly in the
        // final message.
        written += path + " ";
    }
    const std::string mapPath = (folder / "skin-map.md").string();
    const std::string map =
        "# The control sheet\n\n"
        "Cells of controls.png, in pixels from its top left corner. Pure white is transparent;\n"
        "every image is blended half over the background (background.png, 256 x 128).\n\n" +
        skinMapText();
    if (!writeFile(mapPath, std::vector<unsigned char>(map.begin(), map.end()))) {
        message = "cannot write " + mapPath;
        return 1;
    }
    message = "wrote " + written + mapPath;
    return 0;
}
