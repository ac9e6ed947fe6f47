#include "tools/pack/SkinTemplate.h"

#include "source/FileOpen.h"
#include "tools/pack/PictureIntake.h"
#include "ui/skin/BuiltInSkin.h"
#include "ui/skin/PackedDib.h"
#include "ui/skin/SkinLayout.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sl = skin_layout;

namespace {

std::string cell(int x, int y, int width, int height) {
    char text[64];
    std::snprintf(text, sizeof text, "%d, %d | %d x %d", x, y, width, height);
    return text;
}

// A whole BMP file from a packed DIB: the 14-byte file header in front.
std::vector<unsigned char> bmpFile(std::span<const std::uint8_t> dib) {
    const std::uint32_t size = std::uint32_t(dib.size()) + 14;
    const std::uint32_t headerBytes =
        dib[0] | dib[1] << 8 | dib[2] << 16 | std::uint32_t(dib[3]) << 24;
    const std::uint32_t bits = dib[14] | dib[15] << 8;
    const std::uint32_t colours =
        dib[32] | dib[33] << 8 | dib[34] << 16 | std::uint32_t(dib[35]) << 24;
    const std::uint32_t table = bits <= 8 ? 4 * (colours != 0 ? colours : 1u << bits) : 0;
    const std::uint32_t pixelsAt = 14 + headerBytes + table;
    std::vector<unsigned char> file = {'B', 'M'};
    for (const std::uint32_t v : {size, 0u, pixelsAt}) {
        for (int i = 0; i < 4; ++i) {
            file.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    }
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(pathFromUtf8(path.c_str()), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

std::string skinMapText() {
    std::string map = "| what | x, y | width x height |\n"
                      "|---|---|---|\n";
    for (const sl::ControlSpec& c : sl::kControls) {
        const std::string name = c.text;
        if (!c.isButton) {
            map +=
                "| " + name + " knob | " + cell(c.sheetX, 0, c.rect.width, c.rect.height) + " |\n";
            continue;
        }
        map += "| " + name + " button | " + cell(c.sheetX, 0, c.rect.width, c.rect.height) + " |\n";
        if (c.activeSheetX != c.sheetX) {
            map += "| " + name + " button, active | " +
                   cell(c.activeSheetX, 0, c.rect.width, c.rect.height) + " |\n";
        }
    }
    map += "| spectrum bars: the colour at each height, bottom (left) to top (right), two rows | " +
           cell(sl::kGradientX, sl::kGradientY, sl::kBarHeight, 2) + " |\n";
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
    if (error) {
        message = "cannot make the folder " + dir + ": " + error.message();
        return 1;
    }
    const struct {
        const char* name;
        std::span<const std::uint8_t> dib;
    } pictures[] = {{"background", builtInBackgroundDib()}, {"controls", builtInControlSheetDib()}};
    std::string written;
    for (const auto& p : pictures) {
        const std::string base = (folder / p.name).string();
        std::string why;
        std::string path = base + ".png";
        if (!savePicturePng(bitmapFromPackedDib(p.dib), path, why)) {
            path = base + ".bmp";
            if (!writeFile(path, bmpFile(p.dib))) {
                message = "cannot write " + path;
                return 1;
            }
        }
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
