/*
 * Creates the skin's buttons and indicators as child widgets and paints them from one shared set
 * of surfaces. A click passes the control's id to onCommand; a repaint asks look for the player's
 * state and picks the sheet image from it. The widgets hold the surfaces by reference, so these
 * must outlive them. The parent window owns the widgets, and SkinControls merely points to them.
 */
#include "ui/SkinControls.h"

#include "ui/skin/SkinLayout.h"

#include <QPainter>

using namespace skin_layout;

SkinnedButton::SkinnedButton(int controlId, const SkinSurfaces& skin, QWidget* parent)
    : QAbstractButton(parent), id(controlId), surfaces(skin) {
    if (const ControlSpec* spec = controlSpec(controlId)) {
        setText(QString::fromLatin1(spec->text));
        setToolTip(text());
        setGeometry(toQRect(spec->rect));
    }
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Read at the time of the click, so the handler can be assigned after construction, as
        // createControls does.
        if (onCommand) {
            onCommand(id);
        }
    });
}

void SkinnedButton::paintEvent(QPaintEvent*) {
    // The state is fetched at each paint and not stored, so update() is enough to show a change.
    ControlLook state = look ? look() : ControlLook{};
    QPainter painter(this);
    // geometry() is the button's place in its parent, while the painter draws in the button's own
    // coordinates.
    drawControl(surfaces, painter, geometry(),
                sheetXForControl(id, state.playerState, state.loopEnabled), isDown());
}

SkinIndicator::SkinIndicator(int controlId, const SkinSurfaces& skin, QWidget* parent)
    : QWidget(parent), id(controlId), surfaces(skin) {
    if (const ControlSpec* spec = controlSpec(controlId)) {
        setGeometry(toQRect(spec->rect));
    }
    // The main window handles presses and drags on the indicators.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SkinIndicator::moveTo(int x, int y) {
    // The timer asks every tick; an indicator that stays put needs no repaint.
    if (pos() == QPoint(x, y)) {
        return;
    }
    move(x, y);
    update();
}

void SkinIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawControl(surfaces, painter, geometry(), sheetXForControl(id, PlayerState::NoTrack, false),
                false);
}

SkinnedButton* SkinControls::button(int controlId) const {
    for (SkinnedButton* b : buttons) {
        if (b != nullptr && b->controlId() == controlId) {
            return b;
        }
    }
    return nullptr;
}

void SkinControls::updateAll() const {
    for (SkinnedButton* b : buttons) {
        // Slots stay null until createControls fills them.
        if (b != nullptr) {
            b->update();
        }
    }
    for (SkinIndicator* indicator : {seekIndicator, volumeIndicator}) {
        if (indicator != nullptr) {
            indicator->update();
        }
    }
}

SkinControls createControls(QWidget* window, const SkinSurfaces& skin,
                            std::function<void(int commandId)> onCommand,
                            std::function<ControlLook()> look, std::uint32_t deviceVolume) {
    SkinControls controls;
    std::size_t next = 0;
    for (const ControlSpec& spec : kControls) {
        if (spec.isButton) {
            auto* button = new SkinnedButton(spec.id, skin, window);
            button->onCommand = onCommand;
            button->look = look;
            // A child added to a window that is already visible stays hidden until it is shown.
            button->show();
            // Buttons are packed in table order, skipping the indicators; the table may mark at
            // most ten entries as buttons, the size of the array.
            controls.buttons[next++] = button;
        }
    }
    controls.seekIndicator = new SkinIndicator(kSeekIndicator, skin, window);
    controls.volumeIndicator = new SkinIndicator(kVolumeIndicator, skin, window);
    // Replaces the place the constructor took from the control's spec, so the indicator first
    // appears at the device's volume.
    controls.volumeIndicator->move(volumeIndicatorX(deviceVolume), kVolumeTrack.y());
    controls.seekIndicator->show();
    controls.volumeIndicator->show();
    return controls;
}
