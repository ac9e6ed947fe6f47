/*
 * Runs the player's window. Win32 messages enter through windowProc and handle and reach the shell
 * core as skin coordinates, keys, paths or command ids; the core calls back through the ShellView
 * overrides. Those that change the picture only mark areas invalid, and WM_PAINT later composes
 * the skin and its controls at scale 1 and enlarges them. Skin units are multiplied by scale on
 * the way out and divided by it on the way in. The draining flag links handle and drainMessages:
 * while it is set, sound completions wait. hwnd is null until creation and again after
 * WM_NCDESTROY.
 */
#include "ui/win32/PlayerWindow.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WindowMessagePoster.h"
#include "source/text/OutsideText.h"
#include "ui/core/CommandId.h"
#include "ui/core/PlayerRelay.h"
#include "ui/skin/FocusMark.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/win32/HandOver.h"
#include "ui/win32/Win32Dialogs.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

using skin_layout::kWindowHeight;
using skin_layout::kWindowWidth;

constexpr UINT_PTR kTickTimer = 1;
// Boxes waiting to be shown (see pendingBoxes).
constexpr UINT kShowBoxesMessage = WM_APP + 2;
constexpr int kDefaultDpi = 96;

// The item menu's entries in position order (PlayList's positions); null text is a separator.
constexpr std::array<std::pair<const wchar_t*, int>, PlayList::kItemMenuEntries> kItemEntries = {{
    {L"Play This Item", command::kPlayThisItem},
    {nullptr, 0},
    {L"Move Up", command::kMoveUp},
    {L"Move Down", command::kMoveDown},
    {L"Move To Top", command::kMoveToTop},
    {L"Move To Bottom", command::kMoveToBottom},
    {L"Remove From The Play List", command::kRemoveItem},
    {nullptr, 0},
    {L"Save to original mp3", command::kSaveOriginalMp3},
}};

// A menu shows "&" as the next letter's underline; a path's own "&" stays as it is.
std::wstring menuText(const std::string& utf8) {
    // "R&B.mp3" becomes "R&&B.mp3", which the menu shows as "R&B.mp3".
    std::wstring text;
    for (const wchar_t c : wideFromUtf8(utf8)) {
        text += c;
        if (c == L'&') {
            text += L'&';
        }
    }
    return text;
}

UINT windowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up at run time and only once, because older Windows versions lack the function and a
    // direct import would keep the program from starting there. Without it, or when it returns 0,
    // the DPI counts as 96, which is scale 1.
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpi != nullptr ? getDpi(window) : 0;
    return dpi != 0 ? dpi : kDefaultDpi;
}

// Edges that only touch do not count: a control at x = 256 lies outside a window 256 wide, since
// 256 < 256 is false.
bool intersects(const skin_layout::Rect& a, const skin_layout::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

} // namespace

// The core gets this object as its view before the window exists, so redraw, redrawAll and
// showTitle do nothing while hwnd is null. The skin is prepared without a track, to have a picture
// before the first one is shown.
PlayerWindow::PlayerWindow(HINSTANCE moduleInstance, Player& thePlayer, PlayerRelay& playerRelay,
                           WindowMessagePoster& completionPoster)
    : instance(moduleInstance), player(thePlayer), relay(playerRelay), poster(completionPoster),
      core(thePlayer, *this, [this] { drainMessages(); }) {
    prepareSkin(skin, SkinTrackInfo{});
}

PlayerWindow::~PlayerWindow() {
    // The player outlives the window: it stops here and reports nothing more.
    relay.detach();
    // The core shuts down while the window and the poster are still there, as its stop may come
    // back into drainMessages.
    core.shutDown();
    poster.attach(nullptr);
    if (hwnd != nullptr) {
        // Cut off from the object first, so that the messages DestroyWindow sends go to
        // DefWindowProcW: handle no longer runs and WM_DESTROY posts no quit. After a normal close
        // hwnd is already null and this block is skipped.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    releaseSkin(skin);
}

bool PlayerWindow::create(const std::string& ownPath, int showCommand) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) == 0) {
        return false;
    }
    // The last argument carries this object to windowProc, which sets hwnd during the call. The
    // size is for scale 1, because the DPI can be asked only of an existing window.
    if (CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, L"Tunpak Player",
                        WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 100, 100,
                        kWindowWidth, kWindowHeight, nullptr, nullptr, instance, this) == nullptr ||
        hwnd == nullptr) {
        return false;
    }
    // Sets scale before the centring and the tooltips, which both use it. Its own call of
    // placeTooltips does nothing yet, as there is no tooltip window.
    applyDpi(windowDpi(hwnd));
    // Centred on the screen.
    const int width = kWindowWidth * scale;
    const int height = kWindowHeight * scale;
    SetWindowPos(hwnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    addTooltips();
    SetTimer(hwnd, kTickTimer, kTickMs, nullptr);
    poster.attach(hwnd);
    ShowWindow(hwnd, showCommand);
    UpdateWindow(hwnd);
    // The relay is joined to the core before start, so that what the player reports about a track
    // begun there finds its receiver.
    relay.attach(core);
    core.start(ownPath);
    return true;
}

LRESULT CALLBACK PlayerWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The object travels in the creation parameter and is kept in the window's user data.
        // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, or after WM_NCDESTROY
        // find no object and get the default handling.
        auto* self =
            static_cast<PlayerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<PlayerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

// Returning 0 ends a message here; a break leads to DefWindowProcW. Modal loops for menus, boxes
// and window moves dispatch to this method too, so it can be entered again while an earlier call
// is still running.
LRESULT PlayerWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == poster.notifyMessage()) {
        // A modal loop inside the drain may dispatch it: it is posted again at the drain's end.
        if (draining) {
            completionsHeld = true;
        } else {
            poster.deliverPending();
        }
        return 0;
    }
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // the whole window is painted from the frame
    case WM_TIMER:
        if (wParam == kTickTimer) {
            // Completions first, so that the picture shows what they moved; none while the
            // player's stop sequence drains the queue (they belong to the stream it closes).
            if (!draining) {
                poster.deliverPending();
            }
            core.tick();
        }
        return 0;
    case WM_LBUTTONDOWN:
        // Capture makes the release arrive even when the pointer has left the window. It is taken
        // before the press is passed on, so that a moveWindowWithMouse called from there can give
        // it up again.
        SetCapture(hwnd);
        core.input().press(PointerButton::Left, toSkin(GET_X_LPARAM(lParam)),
                           toSkin(GET_Y_LPARAM(lParam)));
        return 0;
    case WM_RBUTTONDOWN:
        core.input().press(PointerButton::Right, toSkin(GET_X_LPARAM(lParam)),
                           toSkin(GET_Y_LPARAM(lParam)));
        return 0;
    case WM_MOUSEMOVE:
        core.input().move(toSkin(GET_X_LPARAM(lParam)), toSkin(GET_Y_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONUP:
        core.input().release(PointerButton::Left, toSkin(GET_X_LPARAM(lParam)),
                             toSkin(GET_Y_LPARAM(lParam)));
        // The capture may already be gone, for example through moveWindowWithMouse, and one held
        // by another window must stay.
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
        return 0;
    case WM_RBUTTONUP:
        core.input().release(PointerButton::Right, toSkin(GET_X_LPARAM(lParam)),
                             toSkin(GET_Y_LPARAM(lParam)));
        return 0;
    case WM_CONTEXTMENU:
        return 0; // the right button's press has shown the menu; the Menu key is a key
    case WM_MOUSEWHEEL:
        wheel(wParam, lParam);
        return 0;
    case WM_KEYDOWN:
    // F10 and keys pressed with Alt come as WM_SYSKEYDOWN. A key that keyDown does not use goes on
    // to DefWindowProcW, which keeps Alt+F4 working.
    case WM_SYSKEYDOWN:
        if (keyDown(wParam)) {
            return 0;
        }
        break;
    case WM_DROPFILES:
        dropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_COPYDATA: {
        // The sender's memory is valid only during this message, so the path is taken out as a
        // string of its own. TRUE is the 1 that handOverTo waits for; FALSE makes it try once
        // more. The sender is blocked until addPaths returns or its timeout ends.
        const std::optional<std::string> path =
            hand_over::receivedPath(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        if (!path) {
            return FALSE;
        }
        core.addPaths({*path});
        return TRUE;
    }
    case WM_INITMENUPOPUP: {
        const auto menu = reinterpret_cast<HMENU>(wParam);
        // The index in trackMenus is the track's position in the list. The outer menu sends this
        // message too; it is not in trackMenus and is left alone.
        const auto found = std::find(trackMenus.begin(), trackMenus.end(), menu);
        if (found != trackMenus.end()) {
            const PlayList::ItemEnabling enabled =
                core.playList().selectForItemMenu(int(found - trackMenus.begin()));
            // The entries were added grayed, and what is allowed for this track is decided only
            // now, as its submenu opens. Positions are used because separators have no command id
            // of their own.
            for (int position = 0; position < PlayList::kItemMenuEntries; ++position) {
                EnableMenuItem(menu, UINT(position),
                               MF_BYPOSITION |
                                   (enabled[std::size_t(position)] ? MF_ENABLED : MF_GRAYED));
            }
        }
        return 0;
    }
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        applyDpi(HIWORD(wParam));
        // Takes the suggested position but not the suggested size, which follows the exact DPI
        // ratio, while this window grows only in whole steps.
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, kWindowWidth * scale,
                     kWindowHeight * scale, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case kShowBoxesMessage:
        showPendingBoxes();
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, kTickTimer);
        // The poster lets go of the handle while it is still valid; PostQuitMessage then ends the
        // message loop.
        poster.attach(nullptr);
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        // The handle is dead from here: what the player still reports goes nowhere.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        hwnd = nullptr;
        tooltip = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PlayerWindow::applyDpi(UINT dpi) {
    // Whole division: 144 DPI gives 1, 192 gives 2 and 240 gives 2. The lower bound of 1 matters
    // below 96 DPI, where 0 would make toSkin divide by zero.
    scale = std::max(1, int(dpi) / kDefaultDpi);
    SetWindowPos(hwnd, nullptr, 0, 0, kWindowWidth * scale, kWindowHeight * scale,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    placeTooltips();
    InvalidateRect(hwnd, nullptr, FALSE);
}

void PlayerWindow::addTooltips() {
    tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd,
                              nullptr, instance, nullptr);
    if (tooltip == nullptr) {
        return;
    }
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        if (!spec.isButton) {
            continue;
        }
        const std::wstring text = wideFromUtf8(spec.text);
        TTTOOLINFOW tool{};
        // The V2 size is accepted by old and new common controls alike; the older ones refuse the
        // full structure.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        // The tooltip watches the window's mouse messages by itself, so handle need not pass them
        // on.
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = hwnd;
        tool.uId = UINT_PTR(spec.id);
        tool.rect = {spec.rect.x * scale, spec.rect.y * scale,
                     (spec.rect.x + spec.rect.width) * scale,
                     (spec.rect.y + spec.rect.height) * scale};
        tool.hinst = instance;
        tool.lpszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void PlayerWindow::placeTooltips() {
    if (tooltip == nullptr) {
        return;
    }
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        if (!spec.isButton) {
            continue;
        }
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = hwnd;
        // The window and this id together name the tool, so they must match what addTooltips
        // registered. Only the rectangle is replaced.
        tool.uId = UINT_PTR(spec.id);
        tool.rect = {spec.rect.x * scale, spec.rect.y * scale,
                     (spec.rect.x + spec.rect.width) * scale,
                     (spec.rect.y + spec.rect.height) * scale};
        SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void PlayerWindow::composeFrame() {
    if (frame.width() != kWindowWidth || frame.height() != kWindowHeight) {
        frame = Surface(kWindowWidth, kWindowHeight);
    }
    // Without a prepared skin there is no picture to copy from, so the frame is plain opaque
    // black.
    if (!skin.prepared) {
        frame.fill(0xFF000000u);
        return;
    }
    copyRect(frame, 0, 0, kWindowWidth, kWindowHeight, skin.windowPicture, 0, 0);
    const ControlInput& input = core.input();
    const skin_layout::Rect whole{0, 0, kWindowWidth, kWindowHeight};
    // Controls are painted in table order, a later one over an earlier one. The rectangle comes
    // from the input, not from the table, so that the picture follows what the input holds.
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        const skin_layout::Rect rect = input.controlRect(spec);
        if (!intersects(whole, rect)) {
            continue;
        }
        Surface image = composeControl(
            skin, rect, sheetXForControl(spec.id, player.state(), core.loopEnabled()),
            spec.id == input.pressedButton());
        // Drawn into the control's own image before the copy, so the mark is placed relative to
        // the control and cannot spill over its neighbours.
        if (spec.id == focus.focused()) {
            drawFocusMark(image, focusMarkColour(skin));
        }
        copyRect(frame, rect.x, rect.y, rect.width, rect.height, image, 0, 0);
    }
}

void PlayerWindow::paint() {
    PAINTSTRUCT ps;
    // BeginPaint clears the invalid area, without which WM_PAINT would come again and again. It
    // also clips the drawing, so the whole frame is composed but only the invalid part reaches the
    // screen.
    const HDC dc = BeginPaint(hwnd, &ps);
    composeFrame();
    const Surface* shown = &frame;
    if (scale > 1) {
        // Whole skin pixels: each becomes a scale x scale block.
        if (scaledFrame.width() != kWindowWidth * scale) {
            scaledFrame = Surface(kWindowWidth * scale, kWindowHeight * scale);
        }
        for (int y = 0; y < scaledFrame.height(); ++y) {
            // At scale 2, screen rows 4 and 5 both read frame row 2, and columns are repeated the
            // same way.
            const Pixel* from = frame.row(y / scale);
            Pixel* to = scaledFrame.row(y);
            for (int x = 0; x < scaledFrame.width(); ++x) {
                to[x] = from[x / scale];
            }
        }
        shown = &scaledFrame;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = shown->width();
    info.bmiHeader.biHeight = -shown->height(); // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, DWORD(shown->width()), DWORD(shown->height()), 0, 0, 0,
                      UINT(shown->height()), shown->bytes(), &info, DIB_RGB_COLORS);
    EndPaint(hwnd, &ps);
}

void PlayerWindow::redraw(const skin_layout::Rect& rect) {
    if (rect.isEmpty() || hwnd == nullptr) {
        return;
    }
    const RECT area{rect.x * scale, rect.y * scale, (rect.x + rect.width) * scale,
                    (rect.y + rect.height) * scale};
    InvalidateRect(hwnd, &area, FALSE);
}

void PlayerWindow::redrawAll() {
    if (hwnd != nullptr) {
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void PlayerWindow::showTrack() {
    // The old track's surfaces are released before the skin is prepared again from the player's
    // current track.
    releaseSkin(skin);
    prepareSkin(skin, skinTrackInfo(player));
    redrawAll();
}

void PlayerWindow::showTitle(const char* title) {
    if (hwnd != nullptr) {
        SetWindowTextW(hwnd, wideFromUtf8(displayText(title)).c_str());
    }
}

void PlayerWindow::reportFailure(const ShellFailure& failure) {
    const FailureMessage message = failureMessage(failure);
    // Other failures are shown at once, and the caller waits until the box is closed. A failed
    // device is reported from inside the player, where a modal loop could call back into it, so
    // that box is queued and a posted message shows it.
    if (failure.kind != ShellFailure::Kind::DeviceFailed) {
        win32_dialogs::showBox(hwnd, message.text, message.caption,
                               message.isError ? MB_ICONERROR : MB_ICONWARNING);
        return;
    }
    // The box runs a loop of its own: shown once the player's call has returned.
    if (hwnd != nullptr) {
        pendingBoxes.emplace_back(message.text, message.caption);
        PostMessageW(hwnd, kShowBoxesMessage, 0, 0);
    }
}

void PlayerWindow::showPendingBoxes() {
    // The list is emptied before the first box opens: a failure reported while a box is up starts
    // a new list instead of changing the one being walked. A second posted message may then find
    // nothing to show.
    const auto boxes = std::exchange(pendingBoxes, {});
    for (const auto& [text, caption] : boxes) {
        win32_dialogs::showBox(hwnd, text, caption, MB_ICONERROR);
    }
}

void PlayerWindow::showPlayListMenu(const skin_layout::Rect& anchor) {
    const PlayList& list = core.playList();
    const HMENU menu = CreatePopupMenu();
    trackMenus.clear();
    const std::string current = player.path();
    for (int i = 0; i < list.trackCount(); ++i) {
        const HMENU itemMenu = CreatePopupMenu();
        for (const auto& [text, id] : kItemEntries) {
            AppendMenuW(itemMenu, text != nullptr ? MF_STRING | MF_GRAYED : MF_SEPARATOR,
                        UINT_PTR(id), text);
        }
        // One submenu for each track, in list order, which is what lets WM_INITMENUPOPUP turn a
        // handle back into a track position. The list must be filled before TrackPopupMenuEx,
        // since that message arrives during the call.
        trackMenus.push_back(itemMenu);
        const std::string path = list.trackPath(i);
        const std::wstring text =
            menuText(displayText(path) + (list.isUnplayable(i) ? " (cannot play)" : ""));
        AppendMenuW(menu, MF_POPUP | MF_STRING | (path == current ? MF_CHECKED : MF_UNCHECKED),
                    reinterpret_cast<UINT_PTR>(itemMenu), text.c_str());
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, UINT_PTR(command::kOpenFiles), L"Open File(s)");
    // With bottom alignment the menu stands on the anchor's top left corner and opens upwards.
    POINT at{anchor.x * scale, anchor.y * scale};
    ClientToScreen(hwnd, &at);
    // A popup menu closes properly only when its owner is the foreground window.
    SetForegroundWindow(hwnd);
    // TPM_RETURNCMD returns the chosen id instead of sending WM_COMMAND, and 0 when the menu is
    // dismissed, so no command may have the id 0. The command runs only after the menus are gone.
    const int chosen = int(
        TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                         at.x, at.y, hwnd, nullptr));
    DestroyMenu(menu); // with its submenus
    trackMenus.clear();
    if (chosen != 0) {
        core.onCommand(chosen);
    }
}

void PlayerWindow::showAbout(const char* infoText, const char* linkText) {
    win32_dialogs::runAbout(instance, hwnd, infoText, linkText);
}

std::vector<std::string> PlayerWindow::askOpenFiles() {
    return win32_dialogs::askOpenFiles(hwnd);
}

std::optional<std::string> PlayerWindow::askSaveFile() {
    return win32_dialogs::askSaveFile(hwnd);
}

void PlayerWindow::minimize() {
    // Posted, not sent, so that the core's current call returns before the window changes.
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void PlayerWindow::close() {
    // Posted for the same reason. By default SC_CLOSE leads to WM_CLOSE, which destroys the
    // window, and WM_DESTROY then posts the quit.
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void PlayerWindow::moveWindowWithMouse() {
    // The system's move loop follows the mouse until the button is released.
    ReleaseCapture();
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void PlayerWindow::scrollTitle() {
    redraw(::scrollTitle(skin));
}

void PlayerWindow::paintSpectrum(const SpectrumBands& bands, std::int32_t positionTenths) {
    // Only the rectangles that the skin reports are invalidated, so a tick does not repaint the
    // whole window.
    for (const skin_layout::Rect& r :
         paintSpectrumPicture(skin, bands.bandLevel, bands.peakLevel, positionTenths)) {
        redraw(r);
    }
}

void PlayerWindow::paintTime(std::uint32_t positionTenths) {
    redraw(updateTimeAndSeek(skin, positionTenths, player.durationSeconds()).timeRect);
}

void PlayerWindow::drainMessages() {
    // Everything but the poster's message, which waits until the stop sequence is over. A quit
    // taken here is put back for the message loop.
    const UINT held = poster.notifyMessage();
    // Drains can nest through a dispatched message. Only the outermost one sees false here, and it
    // alone clears the flag and posts the held message again.
    const bool outer = !std::exchange(draining, true);
    MSG msg;
    // Two ranges leave out one number: for 0x8001 they are 0 to 0x8000 and 0x8002 upwards. That
    // number must be above 1, because a range from 0 to 0 means no filter at all.
    while (PeekMessageW(&msg, nullptr, 0, held - 1, PM_REMOVE) ||
           PeekMessageW(&msg, nullptr, held + 1, 0xFFFFFFFFu, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            // Leaving the loop is needed: the next peek would take the quit just put back, and so
            // on without end.
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (outer) {
        draining = false;
        // The held message has already been taken from the queue, so without a new one the
        // completions would wait for the next tick.
        if (std::exchange(completionsHeld, false) && hwnd != nullptr) {
            PostMessageW(hwnd, held, 0, 0);
        }
    }
}

bool PlayerWindow::keyDown(WPARAM virtualKey) {
    WindowKey key;
    switch (virtualKey) {
    case VK_TAB:
        key = WindowKey::Tab;
        break;
    case VK_RETURN:
        key = WindowKey::Enter;
        break;
    case VK_SPACE:
        key = WindowKey::Space;
        break;
    case VK_LEFT:
        key = WindowKey::Left;
        break;
    case VK_RIGHT:
        key = WindowKey::Right;
        break;
    case VK_UP:
        key = WindowKey::Up;
        break;
    case VK_DOWN:
        key = WindowKey::Down;
        break;
    case VK_PRIOR:
        key = WindowKey::PageUp;
        break;
    case VK_NEXT:
        key = WindowKey::PageDown;
        break;
    case VK_ESCAPE:
        key = WindowKey::Escape;
        break;
    case VK_APPS:
        key = WindowKey::Menu;
        break;
    case VK_F10:
        key = WindowKey::F10;
        break;
    default:
        return false;
    }
    // A negative state means that Shift was down when this key message was made, not when it is
    // handled.
    return focus.windowKey(key, GetKeyState(VK_SHIFT) < 0);
}

void PlayerWindow::wheel(WPARAM wParam, LPARAM lParam) {
    // Unlike the other mouse messages, the wheel gives screen coordinates, which must be converted
    // before toSkin.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(hwnd, &at);
    // A fine wheel sends parts of a notch; they add up to whole steps.
    wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
    // With 120 to a notch, three parts of 50 add up to 150: one step, and 30 is kept. Division
    // rounds towards zero, so -150 gives -1 step and keeps -30.
    const int steps = wheelRemainder / WHEEL_DELTA;
    wheelRemainder -= steps * WHEEL_DELTA;
    if (steps != 0) {
        core.input().wheel(toSkin(at.x), toSkin(at.y), steps);
    }
}

void PlayerWindow::dropFiles(HDROP drop) {
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Sized by the path itself: long paths too.
        std::wstring path(std::size_t(DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
        const UINT length = DragQueryFileW(drop, i, path.data(), UINT(path.size()));
        if (length > 0) {
            paths.push_back(utf8FromWide(path.data(), length));
        }
    }
    // The paths are copies by now, so the drop's memory can be freed before the core starts
    // working on them.
    DragFinish(drop);
    core.addPaths(paths);
}
