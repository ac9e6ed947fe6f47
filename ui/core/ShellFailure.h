#pragma once

#include "playback/WaveOut.h"
#include "source/StreamProperties.h"

#include <string>

// A failure the user is told of, as a value: the shell core reports each one once, and the
// toolkit turns it into one message box (failureMessage gives its words).
struct ShellFailure {
    enum class Kind {
        CannotPlay,       // a track did not open: `path`, `openError`
        DeviceFailed,     // the sound device could not start or stopped: `waveStatus`
        CannotCreate,     // "Save to original mp3" could not create `path`
        ExtractionFailed, // writing the extracted MP3 stopped part way
    };
    Kind kind = Kind::CannotPlay;
    std::string path;
    OpenError openError = OpenError::None;
    WaveStatus waveStatus = WaveStatus::Ok;
};

// What a box says: its text and caption, and whether it is an error (else a warning).
struct FailureMessage {
    std::string text;
    std::string caption;
    bool isError = false;
};

// "Cannot play a.mp3: too short: ..." / "Tunpak Player", and so on for every kind.
FailureMessage failureMessage(const ShellFailure& failure);
