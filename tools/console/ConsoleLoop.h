#pragma once

#include "playback/WaveOut.h"

#include <memory>

// What the console player needs of the platform: its sound device, and a loop on this thread
// that hands the device's completions back and calls a tick at a fixed interval until quit().
class ConsoleLoop {
  public:
    virtual ~ConsoleLoop() = default;
    virtual WaveOut& device() = 0;
    // Runs until quit(), calling tick(context) every `intervalMs` milliseconds.
    virtual void run(void (*tick)(void* context), void* context, unsigned intervalMs) = 0;
    // Ends run() once the call in progress returns; before run(), it keeps nothing from starting.
    virtual void quit() = 0;
    // The player's stop sequence: dispatches every other waiting event, completions held back.
    virtual void drainPendingEvents() = 0;
};

// The platform's loop and device: the GLib main loop with ALSA's "default" PCM on Linux, an
// event-driven loop with waveOut's wave mapper on Windows.
std::unique_ptr<ConsoleLoop> makeConsoleLoop();
