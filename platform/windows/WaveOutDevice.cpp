/*
 * Plays caller-owned PCM buffers through waveOut by way of a fixed ring of slots, each pairing a
 * native header with the caller's. write() fills the slot at tail, the callback posts the finished
 * one, and deliverCompletion() releases the slot at head before telling the client. open() and
 * close() both change the session number, so a completion from an earlier stream is recognised and
 * dropped. Once a write has failed for good, the stream refuses buffers until it is closed and
 * opened again.
 */
#include "platform/windows/WaveOutDevice.h"

#include <cstdio>

namespace {

constexpr UINT kHeaderSize = sizeof(WAVEHDR);

WaveStatus statusOfOpen(MMRESULT result) {
    switch (result) {
    case MMSYSERR_NOERROR:
        return WaveStatus::Ok;
    case WAVERR_BADFORMAT:
        return WaveStatus::BadFormat;
    case MMSYSERR_NOMEM:
        return WaveStatus::NoOutputThread;
    default: // MMSYSERR_BADDEVICEID, MMSYSERR_NODRIVER, MMSYSERR_ALLOCATED, ...
        return WaveStatus::NoDevice;
    }
}

} // namespace

WaveOutDevice::WaveOutDevice(CompletionPoster& completionPoster, UINT device)
    : poster(completionPoster), deviceId(device) {}

WaveOutDevice::~WaveOutDevice() {
    if (isOpen) {
        close();
    }
    poster.forget(*this);
}

int WaveOutDevice::deviceCount() {
    return static_cast<int>(waveOutGetNumDevs());
}

void CALLBACK WaveOutDevice::onDeviceMessage(HWAVEOUT, UINT message, DWORD_PTR instance,
                                             DWORD_PTR param1, DWORD_PTR) {
    if (message != WOM_DONE) {
        return; // WOM_OPEN, WOM_CLOSE: nothing to hand back
    }
    auto* self = reinterpret_cast<WaveOutDevice*>(instance);
    const auto* native = reinterpret_cast<const WAVEHDR*>(param1);
    // write() stored the slot's address in dwUser. The slot's own copy of the session is read,
    // because the member may change on the UI thread meanwhile.
    const auto* done = reinterpret_cast<const Slot*>(native->dwUser);
    self->poster.post(*self, done->header, done->session);
}

WaveStatus WaveOutDevice::open(const WaveFormat& format, WaveOutClient& waveClient) {
    if (isOpen) {
        return WaveStatus::AlreadyOpen;
    }
    // Only 16-bit PCM with tightly packed frames passes: stereo needs a blockAlign of 4, mono 2.
    if (format.formatTag != 1 || format.bitsPerSample != 16 || format.channels == 0 ||
        format.samplesPerSecond == 0 || format.blockAlign != 2 * format.channels) {
        return WaveStatus::BadFormat;
    }
    WAVEFORMATEX native{};
    native.wFormatTag = WAVE_FORMAT_PCM;
    native.nChannels = format.channels;
    native.nSamplesPerSec = format.samplesPerSecond;
    native.nAvgBytesPerSec = format.averageBytesPerSecond;
    native.nBlockAlign = format.blockAlign;
    native.wBitsPerSample = format.bitsPerSample;
    native.cbSize = 0;
    HWAVEOUT opened = nullptr;
    const MMRESULT result =
        waveOutOpen(&opened, deviceId, &native, reinterpret_cast<DWORD_PTR>(&onDeviceMessage),
                    reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
        return statusOfOpen(result);
    }
    // Members change only after waveOutOpen succeeds, so a failed open leaves the device closed
    // and open() can be tried again.
    handle = opened;
    client = &waveClient;
    head = tail = 0;
    failed = false;
    ++session;
    isOpen = true;
    return WaveStatus::Ok;
}

WaveStatus WaveOutDevice::prepare(WaveHeader& header) {
    // The native header is prepared when the buffer is queued: it belongs to a ring slot, not to
    // the caller's buffer.
    header.flags |= kWavePrepared;
    return WaveStatus::Ok;
}

WaveStatus WaveOutDevice::write(WaveHeader& header) {
    if (!isOpen) {
        return WaveStatus::NotOpen;
    }
    if (failed) {
        return WaveStatus::DeviceLost;
    }
    // Unsigned subtraction keeps the count right across wraparound: head 4294967290 and tail 4
    // give 10 slots in use. Slots played but not yet delivered count too.
    if (tail - head >= kQueueCapacity) {
        return WaveStatus::QueueFull;
    }
    Slot& next = slot(tail);
    next.header = &header;
    next.session = session;
    next.native = WAVEHDR{};
    next.native.lpData = reinterpret_cast<LPSTR>(header.data);
    next.native.dwBufferLength = header.bufferLength;
    next.native.dwUser = reinterpret_cast<DWORD_PTR>(&next);
    header.flags = (header.flags & ~kWaveDone) | kWaveInQueue;
    MMRESULT result = waveOutPrepareHeader(handle, &next.native, kHeaderSize);
    if (result == MMSYSERR_NOERROR) {
        result = waveOutWrite(handle, &next.native, kHeaderSize);
        if (result != MMSYSERR_NOERROR) {
            waveOutUnprepareHeader(handle, &next.native, kHeaderSize);
        }
    }
    if (result != MMSYSERR_NOERROR) {
        header.flags &= ~kWaveInQueue;
        if (result == MMSYSERR_NOMEM) {
            return WaveStatus::QueueFull;
        }
        std::fprintf(stderr, "tunpak: the sound device failed: waveOut error %u\n",
                     static_cast<unsigned>(result));
        fail();
        return WaveStatus::DeviceLost;
    }
    // The slot joins the ring only once waveOut has taken it, so fail() never marks a refused
    // buffer as done. A completion that fires before this line is merely posted;
    // deliverCompletion() runs later, on the UI thread.
    ++tail;
    return WaveStatus::Ok;
}

WaveStatus WaveOutDevice::unprepare(WaveHeader& header) {
    if ((header.flags & kWaveInQueue) != 0) {
        return WaveStatus::StillQueued;
    }
    header.flags &= ~kWavePrepared;
    return WaveStatus::Ok;
}

WaveStatus WaveOutDevice::pause() {
    if (!isOpen) {
        return WaveStatus::NotOpen;
    }
    waveOutPause(handle);
    return WaveStatus::Ok;
}

WaveStatus WaveOutDevice::restart() {
    if (!isOpen) {
        return WaveStatus::NotOpen;
    }
    waveOutRestart(handle);
    return WaveStatus::Ok;
}

WaveStatus WaveOutDevice::reset() {
    if (!isOpen) {
        return WaveStatus::NotOpen;
    }
    // Every queued slot comes back through the callback, in order; the UI thread gets them after
    // this returns. The caller's buffers are free again at once.
    waveOutReset(handle);
    // head stays put here: the slots are unprepared and released one by one as their completions
    // are delivered.
    for (std::uint32_t i = head; i != tail; ++i) {
        WaveHeader* header = slot(i).header;
        header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
    }
    return WaveStatus::Ok;
}

WaveStatus WaveOutDevice::close() {
    if (!isOpen) {
        return WaveStatus::NotOpen;
    }
    if (head != tail) {
        reset();
    }
    // Slots whose completions were not delivered are still prepared, and forget() below drops
    // those completions, so they are released here. The reset comes first because waveOut refuses
    // to unprepare a header that is still queued.
    for (std::uint32_t i = head; i != tail; ++i) {
        waveOutUnprepareHeader(handle, &slot(i).native, kHeaderSize);
    }
    waveOutClose(handle);
    handle = nullptr;
    head = tail = 0;
    isOpen = false;
    ++session; // completions still on their way belong to the closed stream
    poster.forget(*this);
    return WaveStatus::Ok;
}

void WaveOutDevice::fail() {
    failed = true;
    waveOutReset(handle); // the queued slots come back through the callback, in order
    for (std::uint32_t i = head; i != tail; ++i) {
        WaveHeader* header = slot(i).header;
        header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
    }
    // The null header marks the failure. The session is left unchanged, so deliverCompletion()
    // accepts this entry and the buffers before it.
    poster.post(*this, nullptr, session); // after them: the failure itself
}

void WaveOutDevice::deliverCompletion(WaveHeader* header, std::uint32_t fromSession) {
    if (!isOpen || fromSession != session) {
        return;
    }
    if (header == nullptr) {
        client->waveFailed(); // every buffer has come back before this
        return;
    }
    if (head == tail || slot(head).header != header) {
        return; // not the oldest slot: a completion waveOut should not have sent
    }
    waveOutUnprepareHeader(handle, &slot(head).native, kHeaderSize);
    // The slot is released before waveDone(), so the client can write the same buffer again from
    // inside that call, even when the ring was full.
    ++head;
    header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
    client->waveDone(*header);
}

HWAVEOUT WaveOutDevice::volumeTarget() const {
    // waveOut's volume calls also take a device identifier cast to a handle, so the volume can be
    // reached with no stream open.
    return isOpen ? handle : reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(deviceId));
}

std::uint32_t WaveOutDevice::getVolume() {
    DWORD value = 0;
    if (waveOutGetVolume(volumeTarget(), &value) == MMSYSERR_NOERROR) {
        return value;
    }
    return volume;
}

void WaveOutDevice::setVolume(std::uint32_t value) {
    volume = value;
    waveOutSetVolume(volumeTarget(), value);
}
