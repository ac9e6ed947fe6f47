// Where to click a control of the player window, from the skin's layout table, so that the
// end-to-end tests state no position of their own.
// usage: tunpak-control-centre TEXT
//   TEXT is the control's text, which is also its tooltip ("Pause", "Exit Tunpak"). Prints the
//   centre of its rectangle in window pixels as "x y": "Pause" gives "56 114".
// usage: tunpak-control-centre --rect TEXT
//   Prints the control's rectangle as "x y width height": "--rect Pause" gives "46 107 20 14".
// usage: tunpak-control-centre --area title|spectrum|seek|time|volume
//   Prints the panel area as "x y width height": "--area title" gives "69 3 158 12".
// usage: tunpak-control-centre --drag seek|volume PERCENT
//   Prints where the cursor holds the seek or volume indicator at PERCENT of its travel, as
//   "x y": "--drag seek 50" gives "107 96" (the indicator at 99, halfway between 7 and 192).
// usage: tunpak-control-centre --table
//   Prints every control and the title, time and spectrum panels, one a line, as
//   "KIND X Y WIDTH HEIGHT TEXT" (KIND: button, indicator or panel).
#include "ui/skin/SkinLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct NamedArea {
    const char* name;
    skin_layout::Rect area;
};

constexpr NamedArea kAreas[] = {
    {"title", skin_layout::kTitleArea},   {"spectrum", skin_layout::kSpectrumArea},
    {"seek", skin_layout::kSeekArea},     {"time", skin_layout::kTimeArea},
    {"volume", skin_layout::kVolumeArea},
};

const skin_layout::IndicatorTrack* trackNamed(const char* name) {
    if (std::strcmp(name, "seek") == 0) {
        return &skin_layout::kSeekTrack;
    }
    if (std::strcmp(name, "volume") == 0) {
        return &skin_layout::kVolumeTrack;
    }
    return nullptr;
}

int usage() {
    std::fputs("usage: tunpak-control-centre [--rect] TEXT | --area NAME | --drag seek|volume "
               "PERCENT | --table\n"
               "TEXT is one of:",
               stderr);
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        std::fprintf(stderr, " \"%s\"", spec.text);
    }
    std::fputs("\nNAME is one of:", stderr);
    for (const NamedArea& named : kAreas) {
        std::fprintf(stderr, " %s", named.name);
    }
    std::fputs("\n", stderr);
    return 2;
}

} // namespace

int printTable() {
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        const skin_layout::Rect& r = spec.rect;
        std::printf("%s %d %d %d %d %s\n", spec.isButton ? "button" : "indicator", r.x, r.y,
                    r.width, r.height, spec.text);
    }
    const NamedArea panels[] = {{"title", skin_layout::kTitleArea},
                                {"time", skin_layout::kTimeArea},
                                {"spectrum", skin_layout::kSpectrumArea}};
    for (const NamedArea& panel : panels) {
        const skin_layout::Rect& r = panel.area;
        std::printf("panel %d %d %d %d %s\n", r.x, r.y, r.width, r.height, panel.name);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--table") == 0) {
        return printTable();
    }
    if (argc == 3 && std::strcmp(argv[1], "--area") == 0) {
        for (const NamedArea& named : kAreas) {
            if (std::strcmp(named.name, argv[2]) == 0) {
                const skin_layout::Rect& r = named.area;
                std::printf("%d %d %d %d\n", r.x, r.y, r.width, r.height);
                return 0;
            }
        }
        return usage();
    }
    if (argc == 4 && std::strcmp(argv[1], "--drag") == 0) {
        const skin_layout::IndicatorTrack* track = trackNamed(argv[2]);
        const int percent = std::atoi(argv[3]);
        if (track == nullptr || percent < 0 || percent > 100) {
            return usage();
        }
        const int indicatorX = track->minX() + track->dragTravel() * percent / 100;
        std::printf("%d %d\n", indicatorX + skin_layout::kGripOffset,
                    track->y() + skin_layout::kIndicatorHeight / 2);
        return 0;
    }
    const bool wholeRect = argc == 3 && std::strcmp(argv[1], "--rect") == 0;
    if (argc == 2 || wholeRect) {
        for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
            const skin_layout::Rect& r = spec.rect;
            if (std::strcmp(spec.text, argv[argc - 1]) != 0) {
                continue;
            }
            if (wholeRect) {
                std::printf("%d %d %d %d\n", r.x, r.y, r.width, r.height);
            } else {
                std::printf("%d %d\n", r.x + r.width / 2, r.y + r.height / 2);
            }
            return 0;
        }
    }
    return usage();
}
