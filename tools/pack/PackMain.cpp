// tunpak-pack: makes wrapped player files (the player followed by an MP3, skins and texts)
// and takes their MP3 region back out. The player goes in without its debug sections unless
// --keep-debug is given: wrapped files are sent to people, and the debug information is most
// of a RelWithDebInfo build's size.
// Nothing is written from inputs that cannot play as given: an MP3 the player's proof refuses,
// skin pictures it cannot read or draw, texts longer than it shows (unless --cut-texts), a link
// it does not open. Exit status: 0 written, 1 refused or failed (nothing written), 2 usage.
//   tunpak-pack [--player PATH] [--keep-debug] --mp3 SONG.mp3 [--background BMP] [--controls BMP]
//               [--scroll TEXT | --scroll-file F] [--info TEXT | --info-file F]
//               [--link TEXT | --link-file F] [--cut-texts] -o OUT
//   tunpak-pack --extract WRAPPED -o OUT.mp3
//   tunpak-pack --preview [WRAPPED] [--scale N] [--playing] -o window.png
//   tunpak-pack --skin-template DIR
#include "source/FileOpen.h"
#include "source/Mp3Extraction.h"
#include "source/WrappedFileWriter.h"
#include "tools/common/ToolArguments.h"
#include "tools/common/WholeFile.h"
#include "tools/pack/DebugStrip.h"
#include "tools/pack/PackInputs.h"
#include "tools/pack/SkinTemplate.h"

#ifdef _WIN32
#include "platform/windows/OwnModulePath.h"
#endif

#ifdef TUNPAK_HAVE_SKIN_PREVIEW
#include "ui/skin/WindowPreview.h"
#endif

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: tunpak-pack [--player PATH] [--keep-debug] --mp3 SONG.mp3\n"
    "                   [--background BMP] [--controls BMP]\n"
    "                   [--scroll TEXT | --scroll-file F] [--info TEXT | --info-file F]\n"
    "                   [--link TEXT | --link-file F] [--cut-texts] -o OUT\n"
    "       tunpak-pack --extract WRAPPED -o OUT.mp3\n"
    "       tunpak-pack --preview [WRAPPED] [--scale N] [--playing] -o window.png\n"
    "       tunpak-pack --skin-template DIR\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool readWhole(const std::string& path, std::vector<unsigned char>& out) {
    if (!readWholeFile(path, out)) {
        std::fprintf(stderr, "tunpak-pack: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

bool readText(const std::string& path, std::string& out) {
    std::vector<unsigned char> bytes;
    if (!readWhole(path, bytes)) {
        return false;
    }
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// The player beside this tool (installed, both in bin/; or in the build tree), else the one the
// build made. Beside comes first: an installed tool must not wrap a build tree's player.
std::string defaultPlayer() {
    std::error_code error;
#ifdef _WIN32
    const fs::path self = pathFromUtf8(ownModulePath().c_str());
    const fs::path name = "tunpak-player.exe";
    const fs::path builtIn = "../ui/win32"; // the build tree's player, from tools/
#else
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path name = "tunpak-player";
    const fs::path builtIn = "../ui";
#endif
    if (!error && !self.empty()) {
        for (const fs::path& candidate :
             {self.parent_path() / name, self.parent_path() / builtIn / name}) {
            if (fs::exists(candidate, error)) {
                const std::u8string utf8 = candidate.u8string();
                return std::string(utf8.begin(), utf8.end());
            }
        }
    }
#ifdef TUNPAK_PLAYER_PATH
    if (fs::exists(TUNPAK_PLAYER_PATH, error)) {
        return TUNPAK_PLAYER_PATH;
    }
#endif
    return {};
}

int extract(const char* wrapped, const char* out) {
    switch (extractMp3Region(wrapped, out)) {
    case ExtractResult::Done:
        return 0;
    case ExtractResult::SourceUnreadable:
        std::fprintf(stderr, "tunpak-pack: cannot read %s\n", wrapped);
        return 1;
    case ExtractResult::NotWrapped:
        std::fprintf(stderr, "tunpak-pack: %s is not a wrapped player file\n", wrapped);
        return 1;
    case ExtractResult::CannotCreate:
        std::fprintf(stderr, "tunpak-pack: Could not create file: %s\n", out);
        return 1;
    case ExtractResult::WriteFailed:
        std::fprintf(stderr, "tunpak-pack: Write mp3 file error! Extract stoped!\n");
        return 1;
    }
    return 1;
}

int preview(const char* wrapped, const char* png, int scale, bool playing) {
#ifdef TUNPAK_HAVE_SKIN_PREVIEW
    PreviewOptions options;
    options.scale = scale;
    options.playing = playing;
    return renderWindowPreview(wrapped, png, options);
#else
    (void)wrapped;
    (void)png;
    (void)scale;
    (void)playing;
    std::fputs("tunpak-pack: --preview is unavailable in this build (no skin preview)\n", stderr);
    return 1;
#endif
}

} // namespace

int main(int argc, char** argv) {
    ToolArguments arguments(argc, argv);
    argc = arguments.count();
    argv = arguments.argv();
    WrappedFileContents contents;
    std::string player, mp3, background, controls, out, extractFrom, previewOf;
    bool extractMode = false, previewMode = false, keepDebug = false, cutTexts = false;
    bool previewPlaying = false;
    int previewScale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto value = [&]() { return std::string(argv[++i]); };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--keep-debug") {
            keepDebug = true;
        } else if (arg == "--cut-texts") {
            cutTexts = true;
        } else if (arg == "--playing") {
            previewPlaying = true;
        } else if (arg == "--preview") {
            previewMode = true;
            if (hasValue && argv[i + 1][0] != '-') {
                previewOf = value();
            }
        } else if (!hasValue) {
            return usage();
        } else if (arg == "--skin-template") {
            std::string message;
            const int status = writeSkinTemplate(value(), message);
            std::fprintf(status == 0 ? stdout : stderr, "tunpak-pack: %s\n", message.c_str());
            return status;
        } else if (arg == "--scale") {
            const std::string n = value();
            if (n.size() != 1 || n[0] < '1' || n[0] > '8') {
                std::fputs("tunpak-pack: --scale takes a whole number from 1 to 8\n", stderr);
                return 2;
            }
            previewScale = n[0] - '0';
        } else if (arg == "--extract") {
            extractMode = true;
            extractFrom = value();
        } else if (arg == "-o") {
            out = value();
        } else if (arg == "--player") {
            player = value();
        } else if (arg == "--mp3") {
            mp3 = value();
        } else if (arg == "--background") {
            background = value();
        } else if (arg == "--controls") {
            controls = value();
        } else if (arg == "--scroll") {
            contents.scrollText = value();
        } else if (arg == "--info") {
            contents.infoText = value();
        } else if (arg == "--link") {
            contents.linkText = value();
        } else if (arg == "--scroll-file") {
            if (!readText(value(), contents.scrollText)) {
                return 1;
            }
        } else if (arg == "--info-file") {
            if (!readText(value(), contents.infoText)) {
                return 1;
            }
        } else if (arg == "--link-file") {
            if (!readText(value(), contents.linkText)) {
                return 1;
            }
        } else {
            return usage();
        }
    }
    if (out.empty()) {
        return usage();
    }
    if (extractMode) {
        return extract(extractFrom.c_str(), out.c_str());
    }
    if (previewMode) {
        return preview(previewOf.empty() ? nullptr : previewOf.c_str(), out.c_str(), previewScale,
                       previewPlaying);
    }
    if (mp3.empty()) {
        return usage();
    }
    if (!readWhole(mp3, contents.mp3) ||
        (!background.empty() && !readWhole(background, contents.backgroundBitmap)) ||
        (!controls.empty() && !readWhole(controls, contents.controlSheetBitmap))) {
        return 1;
    }
    std::vector<std::string> notes;
    std::string refusal = refuseMp3(mp3);
    if (refusal.empty() && !background.empty()) {
        refusal =
            takeSkinPicture(background, contents.backgroundBitmap, SkinPicture::Background, notes);
    }
    if (refusal.empty() && !controls.empty()) {
        refusal = takeSkinPicture(controls, contents.controlSheetBitmap, SkinPicture::ControlSheet,
                                  notes);
    }
    if (refusal.empty()) {
        refusal = refuseTexts(contents, cutTexts, notes);
    }
    if (!refusal.empty()) {
        std::fprintf(stderr, "tunpak-pack: %s\n", refusal.c_str());
        return 1;
    }
    for (const std::string& note : notes) {
        std::fprintf(stderr, "tunpak-pack: note: %s\n", note.c_str());
    }
    if (player.empty()) {
        player = defaultPlayer();
        if (player.empty()) {
            std::fputs("tunpak-pack: no tunpak-player found next to this tool: give --player\n",
                       stderr);
            return 2;
        }
    }
    if (keepDebug) {
        if (!readWhole(player, contents.player)) {
            return 1;
        }
    } else {
        std::string message;
        const StripResult stripped = readWithoutDebugSections(player, contents.player, message);
        if (stripped == StripResult::Failed) {
            std::fprintf(stderr, "tunpak-pack: %s\n", message.c_str());
            return 1;
        }
        if (stripped == StripResult::KeptDebug) {
            std::fprintf(stderr, "tunpak-pack: note: %s\n", message.c_str());
        }
    }
    std::string error;
    if (!writeWrappedFile(contents, out.c_str(), error)) {
        std::fprintf(stderr, "tunpak-pack: %s\n", error.c_str());
        return 1;
    }
    // A wrapped player file is still the player: keep it runnable like the original.
    std::error_code ignored;
    fs::permissions(pathFromUtf8(out.c_str()),
                    fs::status(pathFromUtf8(player.c_str()), ignored).permissions(),
                    fs::perm_options::add, ignored);
    return 0;
}
