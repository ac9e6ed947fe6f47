#pragma once

#include "playback/Player.h"
#include "ui/core/ControlFocus.h"
#include "ui/core/ShellCore.h"
#include "ui/core/ShellView.h"
#include "ui/skin/SkinSurfaces.h"
#include "ui/skin/Surface.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

class PlayerRelay;
class WindowMessagePoster;

// The player's one window on Win32: class "Tunpak Player", a borderless 256 x 128 popup (times
// the monitor's whole DPI scale) centred on the screen, painted from the skin's surfaces with
// SetDIBitsToDevice. It does Win32 work only: messages go to the shell core (commands, control
// input, the play list), and what the core asks for comes out as pixels, menus, dialogs and
// boxes. Sound completions arrive as the poster's message, the tick as timer 1 (100 ms).
// UI thread only.
class PlayerWindow final : private ShellView {
  public:
    static constexpr wchar_t kClassName[] = L"Tunpak Player";
    static constexpr UINT kTickMs = 100;

    PlayerWindow(HINSTANCE instance, Player& player, PlayerRelay& relay,
                 WindowMessagePoster& poster);
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // Registers the class and creates the window, shows it with `showCommand` and offers
    // `ownPath` to the play list (a wrapped player file plays itself). False when the class or
    // the window cannot be made.
    bool create(const std::string& ownPath, int showCommand);

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // What the shell core asks for.
    void redraw(const skin_layout::Rect& rect) override;
    void redrawAll() override;
    void showTrack() override;
    void showTitle(const char* title) override;
    void reportFailure(const ShellFailure& failure) override;
    void showPlayListMenu(const skin_layout::Rect& anchor) override;
    void showAbout(const char* infoText, const char* linkText) override;
    std::vector<std::string> askOpenFiles() override;
    std::optional<std::string> askSaveFile() override;
    void minimize() override;
    void close() override;
    void moveWindowWithMouse() override;
    void scrollTitle() override;
    void paintSpectrum(const SpectrumBands& bands, std::int32_t positionTenths) override;
    void paintTime(std::uint32_t positionTenths) override;

    // Dispatches the waiting messages except the poster's (the player's stop sequence).
    void drainMessages();
    void paint();
    // The window as shown: the picture with every control over it, at scale 1.
    void composeFrame();
    void addTooltips();
    void placeTooltips();
    // Sets the whole-pixel scale from `dpi` and resizes the window to it.
    void applyDpi(UINT dpi);
    int toSkin(int windowPixels) const { return windowPixels / scale; }
    bool keyDown(WPARAM virtualKey);
    void wheel(WPARAM wParam, LPARAM lParam);
    void dropFiles(HDROP drop);
    void showPendingBoxes();

    HINSTANCE instance;
    Player& player;
    PlayerRelay& relay;
    WindowMessagePoster& poster;
    SkinSurfaces skin;
    ShellCore core;
    ControlFocus focus{core, *this};
    HWND hwnd = nullptr;
    HWND tooltip = nullptr;
    int scale = 1;
    int wheelRemainder = 0;
    bool draining = false;        // inside drainMessages: completions wait
    bool completionsHeld = false; // their message came during the drain
    // The frame composed at scale 1 and, when the scale is larger, blown up for the screen.
    Surface frame;
    Surface scaledFrame;
    // The track submenus of the menu being shown, by track position.
    std::vector<HMENU> trackMenus;
    // Boxes to show once the current message has been handled (a failing device is reported
    // from inside the player).
    std::vector<std::pair<std::string, std::string>> pendingBoxes;
};
