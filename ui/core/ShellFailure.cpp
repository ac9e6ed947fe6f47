/*
 * Turns a ShellFailure into the text, caption and severity of one message box, reading only the
 * fields its kind uses.
 */
#include "ui/core/ShellFailure.h"

#include "playback/TrackTitle.h"

namespace {

constexpr char kPlayerCaption[] = "Tunpak Player";
constexpr char kExtractionCaption[] = "Error!";

} // namespace

FailureMessage failureMessage(const ShellFailure& failure) {
    switch (failure.kind) {
    case ShellFailure::Kind::CannotPlay:
        return {"Cannot play " + std::string(trackTitle(failure.path)) + ": " +
                    openErrorText(failure.openError),
                kPlayerCaption, false};
    // The one kind shown as an error; the others are warnings. A lost device also gets the advice
    // to press Play.
    case ShellFailure::Kind::DeviceFailed: {
        std::string text = waveStatusText(failure.waveStatus);
        if (failure.waveStatus == WaveStatus::DeviceLost) {
            text += " Press Play to try again.";
        }
        return {text, kPlayerCaption, true};
    }
    case ShellFailure::Kind::CannotCreate:
        return {"Could not create file: " + failure.path, kExtractionCaption, false};
    case ShellFailure::Kind::ExtractionFailed:
        return {"Write mp3 file error! Extract stoped!", kExtractionCaption, false};
    }
    // Reached only by a value outside the enum, giving empty texts.
    return {};
}
