#pragma once

#include "ui/SkinQt.h"
#include "ui/skin/SkinSurfaces.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

// A skinned button: paints itself from the back buffer and the control sheet (pressed image one
// pixel right and down) and sends its command id when clicked. Tooltip = its text.
class SkinnedButton : public QAbstractButton {
  public:
    SkinnedButton(int controlId, const SkinSurfaces& skin, QWidget* parent);

    int controlId() const { return id; }
    std::function<void(int commandId)> onCommand;
    std::function<ControlLook()> look; // may be empty: player without track, loop off

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int id;
    const SkinSurfaces& surfaces;
};

// The seek or volume indicator: paints itself like a button that is never pressed. Mouse events
// pass through to the main window, which does the dragging and moves the indicator.
class SkinIndicator : public QWidget {
  public:
    SkinIndicator(int controlId, const SkinSurfaces& skin, QWidget* parent);

    int controlId() const { return id; }
    // Moves the indicator's top-left corner to (x, y) in the window and repaints it.
    void moveTo(int x, int y);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int id;
    const SkinSurfaces& surfaces;
};

// The window's twelve controls, created by createControls.
struct SkinControls {
    std::array<SkinnedButton*, 10> buttons{}; // in tooltip order (skin_layout::kControls)
    SkinIndicator* seekIndicator = nullptr;
    SkinIndicator* volumeIndicator = nullptr;

    SkinnedButton* button(int controlId) const;
    // Repaints every control (after a command or a new skin).
    void updateAll() const;
};

// Creates the ten buttons and two indicators as visible children of `window` at their places,
// with their tooltips; clicks go to `onCommand`, images follow `look`. The volume indicator is
// placed for `deviceVolume` (left in the low 16 bits, right in the high 16 bits).
SkinControls createControls(QWidget* window, const SkinSurfaces& skin,
                            std::function<void(int commandId)> onCommand,
                            std::function<ControlLook()> look, std::uint32_t deviceVolume);
