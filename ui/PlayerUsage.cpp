/*
 * Returns the help as a string literal with static lifetime; callers must not free it.
 */
#include "ui/PlayerUsage.h"

const char* playerUsageText() {
    return "usage: tunpak-player [FILE...]\n"
           "Plays MP3 files. The files given are added to the play list and the first one plays.\n"
           "With a player already running, the files are handed to it instead.\n";
}
