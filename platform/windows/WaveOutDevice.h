#pragma once

#include "playback/CompletionPoster.h"
#include "playback/WaveOut.h"

#include <windows.h>

#include <mmsystem.h>

#include <atomic>
#include <cstdint>

// The wave output device on Windows' waveOut (the wave mapper unless told otherwise), keeping the
// WaveOut contract. Each write() takes the next slot of a fixed ring, whose native header is
// prepared (waveOutPrepareHeader) and queued (waveOutWrite); waveOut plays the slots in order and
// calls back on a thread of its own, where the callback only posts the buffer to the poster
// (which may take a critical section and set an event, and nothing else). The UI thread gets it
// through the poster, unprepares the slot and hands the buffer back: no waveOut call is ever made
// from inside the callback.
//
// pause, restart and reset are waveOutPause, waveOutRestart and waveOutReset; reset hands every
// queued buffer back through the same callback. A write that waveOut refuses for a reason other
// than a full queue means the device is gone: the queued buffers come back and waveFailed()
// follows once. Volume is the device's own (waveOutSetVolume), on the open stream, or on the
// device itself while none is open.
class WaveOutDevice final : public WaveOut, public CompletionSink {
  public:
    explicit WaveOutDevice(CompletionPoster& poster, UINT deviceId = WAVE_MAPPER);
    ~WaveOutDevice() override;
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    // waveOutGetNumDevs.
    int deviceCount() override;
    WaveStatus open(const WaveFormat& format, WaveOutClient& client) override;
    WaveStatus prepare(WaveHeader& header) override;
    WaveStatus write(WaveHeader& header) override;
    WaveStatus unprepare(WaveHeader& header) override;
    WaveStatus pause() override;
    WaveStatus restart() override;
    WaveStatus reset() override;
    WaveStatus close() override;
    std::uint32_t getVolume() override;
    void setVolume(std::uint32_t volume) override;

    void deliverCompletion(WaveHeader* header, std::uint32_t session) override;

    // Most buffers in flight at once (queued, or played and not yet handed back).
    static constexpr std::uint32_t kQueueCapacity = 256;

  private:
    struct Slot {
        WAVEHDR native{};
        WaveHeader* header = nullptr;
        std::uint32_t session = 0;
    };

    static void CALLBACK onDeviceMessage(HWAVEOUT device, UINT message, DWORD_PTR instance,
                                         DWORD_PTR param1, DWORD_PTR param2);
    // The stream is gone: every queued buffer back, then the failure, once.
    void fail();
    Slot& slot(std::uint32_t index) { return slots[index % kQueueCapacity]; }
    // The device the volume calls reach: the open stream, else the device itself.
    HWAVEOUT volumeTarget() const;

    CompletionPoster& poster;
    const UINT deviceId;
    std::uint32_t volume = 0xFFFFFFFFu; // last set, for a device that cannot report its own

    // UI thread; the callback reads a slot only between its waveOutWrite and its WOM_DONE.
    HWAVEOUT handle = nullptr;
    WaveOutClient* client = nullptr;
    bool isOpen = false;
    bool failed = false;
    std::uint32_t session = 0;
    Slot slots[kQueueCapacity];
    // Running indices into `slots` (modulo its capacity, which divides 2^32): head is the oldest
    // slot not yet handed back, tail one past the newest.
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
};
