/*
 * Checks how a ShellFailure becomes the text, caption and error flag of a message box, for each
 * kind of failure. The table looks for a piece of the text, and two exact comparisons after it pin
 * down the whole wording.
 */
#include "ui/core/ShellFailure.h"

#include <gtest/gtest.h>

TEST(ShellFailure, EachFailureHasItsBoxWords) {
    struct Case {
        ShellFailure failure;
        // A piece to be found anywhere in the message. The empty one is found in every text, so
        // that row only checks the caption and the flag.
        const char* text;
        const char* caption;
        bool isError;
    } cases[] = {
        {{ShellFailure::Kind::CannotPlay, "/m/x.mp3", OpenError::TooShort},
         "Cannot play x.mp3: ",
         "Tunpak Player",
         false},
        {{ShellFailure::Kind::DeviceFailed, {}, OpenError::None, WaveStatus::DeviceLost},
         "Press Play to try again.",
         "Tunpak Player",
         true},
        {{ShellFailure::Kind::DeviceFailed, {}, OpenError::None, WaveStatus::BadFormat},
         "",
         "Tunpak Player",
         true},
        {{ShellFailure::Kind::CannotCreate, "/m/out.mp3"},
         "Could not create file: /m/out.mp3",
         "Error!",
         false},
        {{ShellFailure::Kind::ExtractionFailed, "/m/out.mp3"},
         "Write mp3 file error! Extract stoped!",
         "Error!",
         false},
    };
    for (const Case& c : cases) {
        const FailureMessage message = failureMessage(c.failure);
        EXPECT_NE(message.text.find(c.text), std::string::npos) << message.text;
        EXPECT_EQ(message.caption, c.caption) << message.text;
        EXPECT_EQ(message.isError, c.isError) << message.text;
    }
    // The message names the file without its folder and ends with the reason, with nothing after
    // it.
    EXPECT_EQ(
        failureMessage({ShellFailure::Kind::CannotPlay, "/m/x.mp3", OpenError::TooShort}).text,
        std::string("Cannot play x.mp3: ") + openErrorText(OpenError::TooShort));
    // A bad format gets the status text alone, while a lost device also gets the hint to press
    // Play.
    EXPECT_EQ(failureMessage(
                  {ShellFailure::Kind::DeviceFailed, {}, OpenError::None, WaveStatus::BadFormat})
                  .text,
              waveStatusText(WaveStatus::BadFormat));
}
