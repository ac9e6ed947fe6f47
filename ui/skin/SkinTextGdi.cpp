#include "ui/skin/SkinText.h"

#include "platform/windows/WideText.h"

#include <windows.h>

#include <algorithm>
#include <string>

// The Windows side of SkinText.h: GDI with the font "Verdana" at 11 pixels and no anti-aliasing,
// placed by the same rules as the Pango side (a line's box on the strip's bottom row, wrapped text
// from the top row).

namespace {

// Single-line text shows line breaks as spaces, as a one-line label does.
std::wstring wideOneLine(std::string_view text) {
    std::wstring line = wideFromUtf8(std::string(text));
    std::replace_if(
        line.begin(), line.end(), [](wchar_t c) { return c == L'\n' || c == L'\r'; }, L' ');
    return line;
}

// "\n" and "\r\n" both end a line for DrawText.
std::wstring wideWrapped(std::string_view text) {
    return wideFromUtf8(std::string(text));
}

// One memory context with the UI font for the whole program (text is drawn on one thread).
HDC sharedContext() {
    static const HDC context = [] {
        const HDC dc = CreateCompatibleDC(nullptr);
        const HFONT font =
            CreateFontW(-kUiFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, L"Verdana");
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        return dc;
    }();
    return context;
}

constexpr UINT kWrapFlags = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_LEFT | DT_TOP;

// A 32-bit top-down DIB section holding `target`'s pixels, selected into the shared context while
// it lives; its pixels go back into `target` (opaque) when it ends.
class DibCanvas {
  public:
    explicit DibCanvas(Surface& target) : surface(target), dc(sharedContext()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = target.width();
        info.bmiHeader.biHeight = -target.height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr || bits == nullptr) {
            bitmap = nullptr;
            return;
        }
        std::copy_n(target.bytes(), std::size_t(target.stride()) * std::size_t(target.height()),
                    static_cast<unsigned char*>(bits));
        previous = SelectObject(dc, bitmap);
    }
    ~DibCanvas() {
        if (bitmap == nullptr) {
            return;
        }
        GdiFlush();
        // GDI leaves the alpha byte of the pixels it drew at 0; every skin pixel is opaque.
        const auto* from = static_cast<const Pixel*>(bits);
        for (int y = 0; y < surface.height(); ++y) {
            Pixel* row = surface.row(y);
            for (int x = 0; x < surface.width(); ++x) {
                row[x] = from[std::size_t(y) * std::size_t(surface.width()) + std::size_t(x)] |
                         0xFF000000u;
            }
        }
        SelectObject(dc, previous);
        DeleteObject(bitmap);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    bool ready() const { return bitmap != nullptr; }
    HDC context() const { return dc; }

  private:
    Surface& surface;
    HDC dc;
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    HGDIOBJ previous = nullptr;
};

COLORREF colorRef(Pixel color) {
    return RGB(pixelRed(color), pixelGreen(color), pixelBlue(color));
}

} // namespace

int textLineWidth(std::string_view text) {
    const std::wstring line = wideOneLine(text);
    SIZE extent{};
    if (line.empty() ||
        !GetTextExtentPoint32W(sharedContext(), line.data(), int(line.size()), &extent)) {
        return 0;
    }
    return int(extent.cx);
}

int wrappedTextHeight(std::string_view text, int width) {
    if (text.empty()) {
        return 0;
    }
    const std::wstring wide = wideWrapped(text);
    RECT box{0, 0, width, 0};
    return std::max(0, DrawTextW(sharedContext(), wide.data(), int(wide.size()), &box,
                                 kWrapFlags | DT_CALCRECT));
}

void drawTextLine(Surface& target, std::string_view text, Pixel color, LineAlign align) {
    if (target.isNull()) {
        return;
    }
    const std::wstring line = wideOneLine(text);
    DibCanvas canvas(target);
    if (!canvas.ready() || line.empty()) {
        return;
    }
    const HDC dc = canvas.context();
    SIZE extent{};
    GetTextExtentPoint32W(dc, line.data(), int(line.size()), &extent);
    const int x = align == LineAlign::Left ? 0 : target.width() - int(extent.cx);
    SetTextColor(dc, colorRef(color));
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutW(dc, x, target.height() - int(extent.cy), line.data(), int(line.size()));
}

void drawWrappedText(Surface& target, std::string_view text, Pixel color) {
    if (target.isNull() || text.empty()) {
        return;
    }
    const std::wstring wide = wideWrapped(text);
    DibCanvas canvas(target);
    if (!canvas.ready()) {
        return;
    }
    SetTextColor(canvas.context(), colorRef(color));
    RECT box{0, 0, target.width(), target.height()};
    DrawTextW(canvas.context(), wide.data(), int(wide.size()), &box, kWrapFlags);
}
