/*
 * Checks what is to be packed into a player file: the MP3, the skin pictures and the two texts.
 * Each check returns an empty string when the input will do, else a message for the user. Two of
 * them can also change their input and remark on it in `notes`: takeSkinPicture() replaces other
 * picture formats with BMP bytes, and refuseTexts() can shorten the texts.
 */
#include "tools/pack/PackInputs.h"

#include "source/ContainerTrailer.h"
#include "source/FileOpen.h"
#include "source/TrackSource.h"
#include "source/WrappedExtras.h"
#include "tools/pack/PictureIntake.h"
#include "ui/core/WebLink.h"
#include "ui/skin/PackedDib.h"
#include "ui/skin/SkinLayout.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

namespace {

using skin_layout::kSheetHeight;
using skin_layout::kSheetWidth;
// The background is drawn once over the whole window.
constexpr int kBackgroundWidth = skin_layout::kWindowWidth;
constexpr int kBackgroundHeight = skin_layout::kWindowHeight;
// A BMP file's own header, ahead of the packed DIB that bitmapFromPackedDib() reads.
constexpr std::size_t kBmpFileHeader = 14;

std::string fileName(const std::string& path) {
    const std::u8string name = pathFromUtf8(path.c_str()).filename().u8string();
    // u8string() holds char8_t, which does not convert to std::string, so the bytes are copied
    // across.
    return std::string(name.begin(), name.end());
}

// The length is passed because the TIFF marks contain a zero byte, where strlen() would stop.
bool startsWith(const std::vector<unsigned char>& bytes, const char* magic, std::size_t count) {
    return bytes.size() >= count && std::memcmp(bytes.data(), magic, count) == 0;
}

// The picture formats people save skins in, by their first bytes; nullptr for anything else.
const char* pictureFormat(const std::vector<unsigned char>& bytes) {
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
        return "PNG";
    }
    if (startsWith(bytes, "\xFF\xD8\xFF", 3)) {
        return "JPEG";
    }
    if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) {
        return "GIF";
    }
    // RIFF also begins WAVE files, so the form type at byte 8 decides; the size test keeps that
    // read inside the buffer.
    if (startsWith(bytes, "RIFF", 4) && bytes.size() >= 12 &&
        std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
        return "WebP";
    }
    if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4)) {
        return "TIFF";
    }
    return nullptr;
}

// The size the player needs, as a phrase: "256 x 128", "at least 328 x 14".
std::string neededSize(SkinPicture role) {
    return role == SkinPicture::Background
               ? std::to_string(kBackgroundWidth) + " x " + std::to_string(kBackgroundHeight)
               : "at least " + std::to_string(kSheetWidth) + " x " + std::to_string(kSheetHeight);
}

} // namespace

std::string refuseMp3(const std::string& path) {
    auto source = std::make_unique<TrackSource>();
    // Only whether it plays is in question, so the tags are not read.
    source->setReadsTags(false);
    if (!source->open(path.c_str())) {
        return fileName(path) + " cannot be played: " + openErrorText(source->lastOpenError()) +
               "; give an MPEG audio file (Layer II or III)";
    }
    // A wrapped file can get this far because it opens as a track too, so it has to be refused
    // separately.
    if (isWrappedPlayerFile(source->trackFile().handle())) {
        return fileName(path) +
               " is a wrapped player file, not an MP3; take its MP3 out first with "
               "tunpak-pack --extract";
    }
    return {};
}

namespace {

bool fitsRole(int width, int height, SkinPicture role) {
    // The background must match exactly, while a control sheet may be larger than needed.
    return role == SkinPicture::Background
               ? width == kBackgroundWidth && height == kBackgroundHeight
               : width >= kSheetWidth && height >= kSheetHeight;
}

std::string wrongSize(const std::string& path, int width, int height, SkinPicture role) {
    const std::string what = role == SkinPicture::Background ? "background" : "control sheet";
    return fileName(path) + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; the " + what + " must be " + neededSize(role);
}

} // namespace

// Recognised non-BMP formats are converted first, then go through the same BMP checks as a picture
// that came as BMP. `bytes` is replaced only once the conversion has succeeded and its size fits,
// so earlier refusals leave it as it came.
std::string takeSkinPicture(const std::string& path, std::vector<unsigned char>& bytes,
                            SkinPicture role, std::vector<std::string>& notes) {
    const std::string save = "; save it as a BMP file of " + neededSize(role) + " pixels";
    if (const char* format = pictureFormat(bytes)) {
        if (!picturesConvertible()) {
            return fileName(path) + " is a " + format + " picture, not a bitmap" + save;
        }
        ConvertedPicture converted = convertPicture(bytes);
        if (converted.bmp.empty()) {
            return fileName(path) + " is a " + format + " picture the packer cannot read (" +
                   converted.error + ")" + save;
        }
        if (!fitsRole(converted.width, converted.height, role)) {
            return wrongSize(path, converted.width, converted.height, role);
        }
        if (converted.hadTransparentPixels) {
            notes.push_back(fileName(path) +
                            " has transparent pixels: they are written as pure white, the "
                            "skin's transparent colour");
        }
        bytes = std::move(converted.bmp);
    }
    if (!startsWith(bytes, "BM", 2)) {
        return fileName(path) + " is not a picture the player reads (a BMP file)" + save;
    }
    // Skips the file header. The min() calls keep a short file from wrapping the subtraction: with
    // 10 bytes, 10 are skipped and 0 remain, an empty span instead of a huge one.
    const Surface image = bitmapFromPackedDib(
        std::span<const std::uint8_t>(bytes.data() + std::min(bytes.size(), kBmpFileHeader),
                                      bytes.size() - std::min(bytes.size(), kBmpFileHeader)));
    if (image.isNull()) {
        return fileName(path) +
               " is a BMP file the player cannot read (damaged, compressed or of an unknown "
               "kind)" +
               save + " (1, 4, 8, 16, 24 or 32 bits a pixel, uncompressed)";
    }
    if (!fitsRole(image.width(), image.height(), role)) {
        return wrongSize(path, image.width(), image.height(), role);
    }
    return {};
}

// Texts longer than the player shows are refused, or with `cutTexts` shortened in `contents`
// itself. The link is checked after that, so a cut link is judged in its shortened form.
std::string refuseTexts(WrappedFileContents& contents, bool cutTexts,
                        std::vector<std::string>& notes) {
    struct ShownText {
        // A reference, so that resize() below reaches `contents`.
        std::string& text;
        const char* name;
        std::size_t shown; // bytes the player shows
    };
    const ShownText texts[] = {
        {contents.infoText, "information text", std::size_t(kInfoTextCapacity - 1)},
        {contents.linkText, "link", std::size_t(kLinkTextCapacity - 1)},
    };
    for (const ShownText& t : texts) {
        if (t.text.size() <= t.shown) {
            continue;
        }
        const std::string sizes = "the " + std::string(t.name) + " is " +
                                  std::to_string(t.text.size()) + " bytes; the player shows " +
                                  std::to_string(t.shown);
        if (!cutTexts) {
            return sizes + ": shorten it, or give --cut-texts";
        }
        // Cut on a character boundary: a UTF-8 sequence is not split.
        std::size_t cut = t.shown;
        // text[cut] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut
        // moves back: with 10 shown and a three-byte character at 9 to 11, byte 10 moves it to 9,
        // the lead byte, and 9 bytes stay.
        while (cut > 0 && (static_cast<unsigned char>(t.text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        t.text.resize(cut);
        notes.push_back(sizes + ": cut to " + std::to_string(cut));
    }
    if (!contents.linkText.empty() && safeWebLink(contents.linkText).empty()) {
        return "the link \"" + contents.linkText +
               "\" is not one the player opens; give an http://, https:// or mailto: link";
    }
    return {};
}
