#pragma once

#include "playback/SpectrumBands.h"
#include "ui/core/ShellView.h"

#include <string>
#include <vector>

// The toolkit's window as the shell core sees it: records what it is asked to do and answers
// the dialogs as the test says.
class FakeShellView final : public ShellView {
  public:
    std::vector<skin_layout::Rect> redrawn;
    int fullRedraws = 0;
    int tracksShown = 0;
    std::string title;
    std::vector<ShellFailure> failures;
    std::vector<skin_layout::Rect> menus;
    int abouts = 0;
    std::vector<std::string> filesToOpen;
    std::optional<std::string> saveAs;
    int minimizes = 0;
    int closes = 0;
    int windowMoves = 0;
    // The tick's pictures, in the order asked for: "title", "spectrum", "time".
    std::vector<std::string> painted;

    void redraw(const skin_layout::Rect& rect) override { redrawn.push_back(rect); }
    void redrawAll() override { ++fullRedraws; }
    void showTrack() override { ++tracksShown; }
    void showTitle(const char* text) override { title = text; }
    void reportFailure(const ShellFailure& failure) override { failures.push_back(failure); }
    void showPlayListMenu(const skin_layout::Rect& anchor) override { menus.push_back(anchor); }
    void showAbout(const char*, const char*) override { ++abouts; }
    std::vector<std::string> askOpenFiles() override { return filesToOpen; }
    std::optional<std::string> askSaveFile() override { return saveAs; }
    void minimize() override { ++minimizes; }
    void close() override { ++closes; }
    void moveWindowWithMouse() override { ++windowMoves; }
    void scrollTitle() override { painted.push_back("title"); }
    void paintSpectrum(const SpectrumBands&, std::int32_t) override {
        painted.push_back("spectrum");
    }
    void paintTime(std::uint32_t) override { painted.push_back("time"); }
};
