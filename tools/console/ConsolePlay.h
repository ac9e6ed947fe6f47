#pragma once

// Plays a track through the player and the ALSA "default" device without a window, printing
// the position once a second. Returns 0 at the end of the track; 1 with a message on stderr
// when the file does not open or there is no audio device.
int runConsolePlay(const char* path);
