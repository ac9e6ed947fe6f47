#pragma once

#include <cstdint>

struct WaveHeader;

// Where a device delivers a buffer completion once it has reached the UI thread.
class CompletionSink {
  public:
    // `session` is the value the device gave when posting; it lets the device drop completions
    // of a stream that has been closed since.
    virtual void deliverCompletion(WaveHeader* header, std::uint32_t session) = 0;

  protected:
    ~CompletionSink() = default;
};

// Carries buffer completions from a device's writer thread to the UI thread. post() may be
// called from any thread; every posted completion is delivered exactly once, on the UI thread,
// in the order posted (unless forget() drops it first).
class CompletionPoster {
  public:
    virtual void post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) = 0;
    // Drops every completion still waiting for `sink` (before the sink goes away).
    virtual void forget(CompletionSink& sink) = 0;

  protected:
    ~CompletionPoster() = default;
};
