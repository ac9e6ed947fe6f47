// Where to click a control of the player window, from the skin's layout table, so that the
// end-to-end test states no position of its own.
// usage: tunpak-control-centre TEXT
//   TEXT is the control's text, which is also its tooltip ("Pause", "Exit Tunpak"). Prints the
//   centre of its rectangle in window pixels as "x y": "Pause" gives "56 114".
// usage: tunpak-control-centre --table
//   Prints every control and the title, time and spectrum panels, one a line, as
//   "KIND X Y WIDTH HEIGHT TEXT" (KIND: button, indicator or panel).
#include "ui/skin/SkinLayout.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--table") == 0) {
        for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
            const skin_layout::Rect& r = spec.rect;
            std::printf("%s %d %d %d %d %s\n", spec.isButton ? "button" : "indicator", r.x, r.y,
                        r.width, r.height, spec.text);
        }
        const struct {
            const skin_layout::Rect& rect;
            const char* name;
        } panels[] = {{skin_layout::kTitleArea, "title"},
                      {skin_layout::kTimeArea, "time"},
                      {skin_layout::kSpectrumArea, "spectrum"}};
        for (const auto& panel : panels) {
            std::printf("panel %d %d %d %d %s\n", panel.rect.x, panel.rect.y, panel.rect.width,
                        panel.rect.height, panel.name);
        }
        return 0;
    }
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
