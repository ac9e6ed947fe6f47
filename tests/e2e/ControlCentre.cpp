// Where to click a control of the player window, from the skin's layout table, so that the
// end-to-end test states no position of its own.
// usage: tunpak-control-centre TEXT
//   TEXT is the control's text, which is also its tooltip ("Pause", "Exit Tunpak"). Prints the
//   centre of its rectangle in window pixels as "x y": "Pause" gives "56 114".
#include "ui/skin/SkinLayout.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2) {
        for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
            if (std::strcmp(spec.text, argv[1]) == 0) {
                std::printf("%d %d\n", spec.rect.x + spec.rect.width / 2,
                            spec.rect.y + spec.rect.height / 2);
                return 0;
            }
        }
    }
    std::fputs("usage: tunpak-control-centre TEXT, one of:", stderr);
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        std::fprintf(stderr, " \"%s\"", spec.text);
    }
    std::fputs("\n", stderr);
    return 2;
}
