#include "platform/alsa/AlsaWaveOut.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// What ALSA buffers ahead of the speaker, in two periods. The writer wakes once per period, and
// a sound server's client thread about as often, so the periods are long: each wake costs more
// than the copying it does. Pause, stop and seek drop or hold what is buffered and act at once;
// a volume change is heard once the buffered audio (at most this long) has played.
constexpr unsigned kLatencyMicroseconds = 400000;
constexpr unsigned kPeriods = 2;
// Fewest frames handed to ALSA in one write (the gain-applied copy holds a period, or this).
constexpr std::uint32_t kMinChunkFrames = 4096;
// Most: a period of a 400 ms buffer at 192 kHz; a larger period takes two writes.
constexpr std::int64_t kMaxChunkFrames = 40000;
// How often the writer looks at ALSA's progress while the stream waits for its start.
constexpr int kStartPollMs = 5;
// Polls with nothing new to write before the writer starts the PCM itself, so that a short
// track (less than ALSA's start threshold) plays too.
constexpr int kIdlePollsBeforeStart = 4;
// A running PCM that has played nothing of what it holds for this long has stopped for good:
// PipeWire's ALSA plugin (0.3) goes quiet this way, without an error, when its server goes away.
constexpr auto kStoppedPlayingAfter = std::chrono::seconds(2);
// Wakes by the PCM in a row that let nothing be written before the writer stops trusting its
// descriptors for a round.
constexpr int kFruitlessWakesBeforeTimer = 2;
// Once nothing is left to write, the PCM is drained when this little is left to play (see
// drainNearTheEnd).
constexpr std::int64_t kDrainWithinMilliseconds = 50;
// Longest sleep while waiting for the oldest buffer to be played (whatever ALSA reports).
constexpr int kLongestWaitMs = static_cast<int>(kLatencyMicroseconds / 1000 / kPeriods + 50);

snd_pcm_t* asPcm(void* pcm) {
    return static_cast<snd_pcm_t*>(pcm);
}

// Keeps ALSA from printing its configuration errors while we only ask whether a PCM opens.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// 16-bit interleaved at the track's rate (resampled if the device needs it), the latency in
// kPeriods periods, playing once the buffer is full. A device that cannot have that many
// periods gets ALSA's own split of the same latency. False if the format cannot be had.
bool configurePcm(snd_pcm_t* handle, const WaveFormat& format) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned bufferTime = kLatencyMicroseconds;
    unsigned periods = kPeriods;
    const bool hwSet =
        snd_pcm_hw_params_any(handle, hw) >= 0 &&
        snd_pcm_hw_params_set_rate_resample(handle, hw, 1) >= 0 &&
        snd_pcm_hw_params_set_access(handle, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
        snd_pcm_hw_params_set_format(handle, hw, SND_PCM_FORMAT_S16) >= 0 &&
        snd_pcm_hw_params_set_channels(handle, hw, format.channels) >= 0 &&
        snd_pcm_hw_params_set_rate(handle, hw, format.samplesPerSecond, 0) >= 0 &&
        snd_pcm_hw_params_set_buffer_time_near(handle, hw, &bufferTime, nullptr) >= 0 &&
        snd_pcm_hw_params_set_periods_near(handle, hw, &periods, nullptr) >= 0 &&
        snd_pcm_hw_params(handle, hw) >= 0;
    if (!hwSet) {
        return snd_pcm_set_params(handle, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                                  format.channels, format.samplesPerSecond, 1,
                                  kLatencyMicroseconds) >= 0;
    }
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (snd_pcm_get_params(handle, &bufferFrames, &periodFrames) < 0 || periodFrames == 0) {
        return false;
    }
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    return snd_pcm_sw_params_current(handle, sw) >= 0 &&
           snd_pcm_sw_params_set_start_threshold(handle, sw,
                                                 bufferFrames / periodFrames * periodFrames) >= 0 &&
           snd_pcm_sw_params_set_avail_min(handle, sw, periodFrames) >= 0 &&
           snd_pcm_sw_params(handle, sw) >= 0;
}

// Opens the PCM `name` and sets it up for `format`: NoDevice when it does not open, BadFormat
// when it refuses the format.
WaveStatus openConfigured(const char* name, const WaveFormat& format, snd_pcm_t** handle) {
    if (snd_pcm_open(handle, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return WaveStatus::NoDevice;
    }
    if (!configurePcm(*handle, format)) {
        snd_pcm_close(*handle);
        *handle = nullptr;
        return WaveStatus::BadFormat;
    }
    return WaveStatus::Ok;
}

// Whether `handle` is PipeWire's own ALSA plugin, which names itself in the PCM's description.
bool isPipeWirePlugin(snd_pcm_t* handle) {
    if (snd_pcm_type(handle) != SND_PCM_TYPE_IOPLUG) {
        return false;
    }
    snd_output_t* out = nullptr;
    if (snd_output_buffer_open(&out) < 0) {
        return false;
    }
    snd_pcm_dump(handle, out);
    char* text = nullptr;
    const std::size_t length = snd_output_buffer_string(out, &text);
    const bool found = text != nullptr &&
                       std::string_view(text, length).find("PipeWire") != std::string_view::npos;
    snd_output_close(out);
    return found;
}

} // namespace

AlsaWaveOut::AlsaWaveOut(CompletionPoster& completionPoster, const char* name, bool devicePause)
    : poster(completionPoster), pcmName(name), useDevicePause(devicePause) {}

AlsaWaveOut::~AlsaWaveOut() {
    if (isOpen) {
        reset();
        close();
    }
    poster.forget(*this);
}

int AlsaWaveOut::deviceCount() {
    if (isOpen) {
        return 1;
    }
    snd_pcm_t* probe = nullptr;
    snd_lib_error_set_handler(ignoreAlsaError);
    const int opened = snd_pcm_open(&probe, pcmName, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    snd_lib_error_set_handler(nullptr);
    if (opened < 0) {
        return 0;
    }
    snd_pcm_close(probe);
    return 1;
}

WaveStatus AlsaWaveOut::open(const WaveFormat& waveFormat, WaveOutClient& waveClient) {
    if (isOpen) {
        return WaveStatus::AlreadyOpen;
    }
    if (waveFormat.formatTag != 1 || waveFormat.bitsPerSample != 16 || waveFormat.channels == 0 ||
        waveFormat.samplesPerSecond == 0 || waveFormat.blockAlign != 2 * waveFormat.channels) {
        return WaveStatus::BadFormat;
    }
    snd_pcm_t* handle = nullptr;
    openedName = pcmName;
    const WaveStatus opened = openConfigured(pcmName, waveFormat, &handle);
    if (opened == WaveStatus::BadFormat) {
        // A PCM without a converter of its own (bare hardware) plays through ALSA's.
        openedName = std::string("plug:'") + pcmName + "'";
        if (openConfigured(openedName.c_str(), waveFormat, &handle) != WaveStatus::Ok) {
            return WaveStatus::BadFormat;
        }
    } else if (opened != WaveStatus::Ok) {
        return opened;
    }
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (snd_pcm_get_params(handle, &bufferFrames, &periodFrames) < 0 || periodFrames == 0) {
        periodFrames = kMinChunkFrames;
        bufferFrames = 2 * kMinChunkFrames;
    }
    pipeWirePlugin = isPipeWirePlugin(handle);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    canPause = useDevicePause && snd_pcm_hw_params_current(handle, hw) == 0 &&
               snd_pcm_hw_params_can_pause(hw) == 1;

    const int pcmFds = snd_pcm_poll_descriptors_count(handle);
    const int eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pcmFds < 1 || eventFd < 0) {
        if (eventFd >= 0) {
            ::close(eventFd);
        }
        snd_pcm_close(handle);
        return WaveStatus::NoOutputThread;
    }
    pollFds = std::make_unique<pollfd[]>(static_cast<std::size_t>(pcmFds) + 1);
    pcmPollCount = snd_pcm_poll_descriptors(handle, pollFds.get(), static_cast<unsigned>(pcmFds));
    wakeFd = eventFd;
    pollFds[pcmPollCount] = pollfd{wakeFd, POLLIN, 0};

    pcm = handle;
    const std::int64_t periodOrHalf = std::max(static_cast<std::int64_t>(periodFrames),
                                               static_cast<std::int64_t>(bufferFrames) / kPeriods);
    chunkFrames = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(periodOrHalf, kMinChunkFrames, kMaxChunkFrames));
    format = waveFormat;
    client = &waveClient;
    scratch = std::make_unique<std::uint8_t[]>(std::size_t{chunkFrames} * format.blockAlign);
    head = writeCursor = tail = 0;
    writeOffset = 0;
    framesWritten = 0;
    preparedAt = 0;
    paused = false;
    pausedInDevice = false;
    failure = 0;
    idlePolls = 0;
    draining = false;
    lastPlayed = -1;
    command = Command::None;
    underruns.store(0);
    ++session;
    isOpen = true;
    writer = std::thread([this] { writerLoop(); });
    return WaveStatus::Ok;
}

WaveStatus AlsaWaveOut::prepare(WaveHeader& header) {
    header.flags |= kWavePrepared;
    return WaveStatus::Ok;
}

WaveStatus AlsaWaveOut::write(WaveHeader& header) {
    if (!isOpen) {
        return WaveStatus::NotOpen;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (failure != 0) {
            return WaveStatus::DeviceLost;
        }
        if (tail - head >= static_cast<std::uint32_t>(kQueueCapacity)) {
            return WaveStatus::QueueFull;
        }
        header.flags = (header.flags & ~kWaveDone) | kWaveInQueue;
        entry(tail) = Entry{&header, 0, 0};
        // A writer that still has unwritten buffers already sleeps only until ALSA has room;
        // one more buffer does not change that, so it is left to sleep.
        wake = writeCursor == tail;
        ++tail;
    }
    if (wake) {
        wakeWriter();
    }
    return WaveStatus::Ok;
}

WaveStatus AlsaWaveOut::unprepare(WaveHeader& header) {
    if (header.flags & kWaveInQueue) {
        return WaveStatus::StillQueued;
    }
    header.flags &= ~kWavePrepared;
    return WaveStatus::Ok;
}

WaveStatus AlsaWaveOut::pause() {
    return isOpen ? sendCommand(Command::Pause) : WaveStatus::NotOpen;
}

WaveStatus AlsaWaveOut::restart() {
    return isOpen ? sendCommand(Command::Restart) : WaveStatus::NotOpen;
}

WaveStatus AlsaWaveOut::reset() {
    return isOpen ? sendCommand(Command::Reset) : WaveStatus::NotOpen;
}

WaveStatus AlsaWaveOut::close() {
    if (!isOpen) {
        return WaveStatus::NotOpen;
    }
    sendCommand(Command::Quit);
    writer.join();
    // Buffers still queued are released without a completion: the stream is gone.
    for (std::uint32_t i = head; i != tail; ++i) {
        entry(i).header->flags &= ~kWaveInQueue;
    }
    head = writeCursor = tail = 0;
    snd_pcm_close(asPcm(pcm));
    pcm = nullptr;
    ::close(wakeFd);
    wakeFd = -1;
    pollFds.reset();
    pcmPollCount = 0;
    client = nullptr;
    isOpen = false;
    ++session; // completions still on their way belong to the closed stream
    return WaveStatus::Ok;
}

void AlsaWaveOut::deliverCompletion(WaveHeader* header, std::uint32_t fromSession) {
    if (!isOpen || fromSession != session) {
        return;
    }
    if (header == nullptr) {
        client->waveFailed(); // every buffer has come back before this
        return;
    }
    header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
    client->waveDone(*header);
}

void AlsaWaveOut::wakeWriter() {
    const std::uint64_t one = 1;
    // The counter only has to be non-zero; a full counter (never reached) wakes as well.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

WaveStatus AlsaWaveOut::sendCommand(Command next) {
    std::unique_lock<std::mutex> lock(mutex);
    command = next;
    wakeWriter();
    commandDone.wait(lock, [this] { return command == Command::None; });
    return WaveStatus::Ok;
}

void AlsaWaveOut::writerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (command != Command::None) {
            const Command current = command;
            runCommand(current);
            command = Command::None;
            commandDone.notify_all();
            if (current == Command::Quit) {
                return;
            }
            continue;
        }
        bool watchPcm = false;
        int timeoutMs = -1;
        if (!paused && failure == 0 && head != tail) {
            const std::int64_t writtenBefore = framesWritten;
            pump();
            if (failure == 0) {
                // More to write: the PCM says when it can take it (a period's room). Else the
                // oldest written buffer is waited for.
                watchPcm = writeCursor != tail && !draining;
                timeoutMs = sleepMilliseconds();
                fruitlessWakes =
                    watchPcm && framesWritten == writtenBefore ? fruitlessWakes + 1 : 0;
                if (pipeWirePlugin && head != writeCursor &&
                    (timeoutMs < 0 || timeoutMs > kLongestWaitMs)) {
                    timeoutMs = kLongestWaitMs; // a PCM that has stopped may never wake us
                }
                if (pipeWirePlugin && fruitlessWakes >= kFruitlessWakesBeforeTimer) {
                    // A plugin whose descriptor says ready while it has no room (PipeWire's,
                    // between its cycles) would keep the writer spinning: it sleeps until a
                    // period's room should be free instead.
                    watchPcm = false;
                    timeoutMs = roomMilliseconds();
                }
            }
        }
        lock.unlock();
        sleepUntilWork(watchPcm, timeoutMs);
        lock.lock();
    }
}

void AlsaWaveOut::sleepUntilWork(bool watchPcm, int timeoutMs) {
    pollfd* const wake = &pollFds[pcmPollCount];
    pollfd* const first = watchPcm ? pollFds.get() : wake;
    const auto count = static_cast<nfds_t>(watchPcm ? pcmPollCount + 1 : 1);
    wake->revents = 0;
    if (poll(first, count, timeoutMs) <= 0) {
        return;
    }
    if (watchPcm && pipeWirePlugin) {
        // A plugin's descriptor stays readable until the plugin has been told what woke us
        // (PipeWire's reads its eventfd here); unasked, the writer would spin on it.
        unsigned short pcmEvents = 0;
        snd_pcm_poll_descriptors_revents(asPcm(pcm), pollFds.get(),
                                         static_cast<unsigned>(pcmPollCount), &pcmEvents);
    }
    if ((wake->revents & POLLIN) != 0) {
        std::uint64_t counter = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd, &counter, sizeof counter);
    }
}

void AlsaWaveOut::runCommand(Command current) {
    snd_pcm_t* handle = asPcm(pcm);
    switch (current) {
    case Command::Pause:
        if (paused) {
            break;
        }
        paused = true;
        completePlayed();
        if (snd_pcm_state(handle) == SND_PCM_STATE_RUNNING && canPause &&
            snd_pcm_pause(handle, 1) == 0) {
            pausedInDevice = true;
        } else if (snd_pcm_state(handle) == SND_PCM_STATE_RUNNING ||
                   snd_pcm_state(handle) == SND_PCM_STATE_DRAINING) {
            // No pause in this PCM (or none while it plays out): drop what it holds and write
            // the unplayed part again later.
            rewindToPlayed();
        }
        break;
    case Command::Restart:
        if (!paused) {
            break;
        }
        paused = false;
        if (pausedInDevice && snd_pcm_pause(handle, 0) < 0) {
            snd_pcm_prepare(handle);
        }
        pausedInDevice = false;
        idlePolls = 0;
        lastPlayed = -1;
        break;
    case Command::Reset:
        restartPcm();
        draining = false;
        lastPlayed = -1;
        recoveryStreakWritten = -1;
        pausedInDevice = false;
        framesWritten = 0;
        preparedAt = 0;
        writeOffset = 0;
        idlePolls = 0;
        // Every buffer goes back, oldest first, before the writer runs again: none of them may
        // reach the freshly prepared PCM.
        for (std::uint32_t i = head; i != tail; ++i) {
            WaveHeader* header = entry(i).header;
            header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
            poster.post(*this, header, session);
        }
        head = writeCursor = tail = 0;
        break;
    case Command::Quit:
    case Command::None:
        break;
    }
}

void AlsaWaveOut::restartPcm() {
    snd_pcm_t* handle = asPcm(pcm);
    snd_pcm_drop(handle);
    if (pipeWirePlugin) {
        snd_pcm_t* fresh = nullptr;
        snd_lib_error_set_handler(ignoreAlsaError);
        const WaveStatus opened = openConfigured(openedName.c_str(), format, &fresh);
        snd_lib_error_set_handler(nullptr);
        if (opened == WaveStatus::Ok && snd_pcm_poll_descriptors_count(fresh) == pcmPollCount) {
            snd_pcm_close(handle);
            pcm = fresh;
            snd_pcm_poll_descriptors(fresh, pollFds.get(), static_cast<unsigned>(pcmPollCount));
            return;
        }
        if (fresh != nullptr) {
            snd_pcm_close(fresh);
        }
        // Not to be had afresh: the old PCM is prepared again instead.
    }
    snd_pcm_prepare(handle);
}

void AlsaWaveOut::rewindToPlayed() {
    snd_pcm_t* handle = asPcm(pcm);
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(handle, &delay) < 0 || delay < 0) {
        delay = 0;
    }
    const std::int64_t played = framesWritten - delay;
    restartPcm();
    draining = false;
    // Buffers written completely and played completely have been posted; the rest (the head
    // onwards) is written again from the first frame ALSA did not play.
    std::int64_t playedOfHead = 0;
    if (head != tail && (head != writeCursor || writeOffset > 0)) {
        Entry& first = entry(head);
        playedOfHead = std::max<std::int64_t>(0, played - first.startFrame);
        const std::uint32_t bytes =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(playedOfHead) * format.blockAlign,
                                    first.header->bufferLength);
        writeCursor = head;
        writeOffset = bytes;
        first.startFrame = -static_cast<std::int64_t>(bytes / format.blockAlign);
    }
    framesWritten = 0;
    preparedAt = 0;
    idlePolls = 0;
}

void AlsaWaveOut::pump() {
    writeSome();
    if (failure != 0) {
        return;
    }
    snd_pcm_t* handle = asPcm(pcm);
    if (writeCursor == tail && framesWritten > preparedAt &&
        snd_pcm_state(handle) == SND_PCM_STATE_PREPARED) {
        // Less than the start threshold is waiting and nothing more has come for a while.
        if (++idlePolls >= kIdlePollsBeforeStart) {
            const int started = snd_pcm_start(handle);
            if (started < 0) {
                recover(started);
            }
            idlePolls = 0;
        }
    } else {
        idlePolls = 0;
    }
    completePlayed();
    drainNearTheEnd();
    if (failure == 0 && pipeWirePlugin && playingStopped()) {
        fail(-EIO);
    }
}

bool AlsaWaveOut::playingStopped() {
    snd_pcm_t* handle = asPcm(pcm);
    const snd_pcm_state_t state = snd_pcm_state(handle);
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t played = playedFrames();
    if (head == writeCursor ||
        (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_DRAINING) ||
        played != lastPlayed) {
        lastPlayed = played;
        playedUnchangedSince = now;
        return false;
    }
    return now - playedUnchangedSince > kStoppedPlayingAfter;
}

int AlsaWaveOut::roomMilliseconds() {
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(asPcm(pcm));
    const std::int64_t missing = std::int64_t{chunkFrames} - std::max<snd_pcm_sframes_t>(avail, 0);
    const auto ms = static_cast<int>(missing * 1000 / format.samplesPerSecond) + 1;
    return std::clamp(ms, kStartPollMs, kLongestWaitMs);
}

int AlsaWaveOut::sleepMilliseconds() {
    snd_pcm_t* handle = asPcm(pcm);
    if (draining && snd_pcm_state(handle) == SND_PCM_STATE_DRAINING) {
        return kStartPollMs; // the PCM says nothing when it has played out
    }
    if (writeCursor == tail && framesWritten > preparedAt &&
        snd_pcm_state(handle) == SND_PCM_STATE_PREPARED) {
        return kStartPollMs; // waiting to start a stream shorter than the start threshold
    }
    if (head == writeCursor || writeCursor != tail) {
        // Nothing written waits to be played, or the PCM wakes the writer for the next write
        // (every period): played buffers go back then.
        return -1;
    }
    // Nothing left to write (the end of a track, or the player is behind): the oldest written
    // buffer is the only thing to wait for, and the moment to drain the PCM.
    const std::int64_t played = playedFrames();
    std::int64_t frames = std::max<std::int64_t>(0, entry(head).endFrame - played);
    if (!draining) {
        frames =
            std::min(frames, std::max<std::int64_t>(0, framesWritten - played - drainFrames()));
    }
    const auto ms = static_cast<int>(frames * 1000 / format.samplesPerSecond) + 1;
    return std::clamp(ms, kStartPollMs, kLongestWaitMs);
}

void AlsaWaveOut::writeSome() {
    if (writeCursor == tail) {
        return;
    }
    snd_pcm_t* handle = asPcm(pcm);
    if (draining) {
        if (snd_pcm_state(handle) == SND_PCM_STATE_DRAINING) {
            return; // more came while the rest plays out: written once it has
        }
        // Played out: the stream goes on from here like one that ran dry.
        draining = false;
        preparedAt = framesWritten;
        const int prepared = snd_pcm_prepare(handle);
        if (prepared < 0 && !recover(prepared)) {
            return;
        }
    }
    snd_pcm_sframes_t avail = snd_pcm_avail_update(handle);
    if (avail < 0) {
        if (!recover(avail)) {
            return;
        }
        avail = snd_pcm_avail_update(handle);
    }
    if (avail <= 0) {
        return;
    }
    // Gathers from the buffer being written on through the queued ones as much as ALSA takes:
    // one write per wake rather than one per buffer (each wakes the sound server's thread).
    const std::uint32_t limit =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(avail), chunkFrames);
    std::uint32_t gathered = 0;
    std::uint32_t offset = writeOffset;
    for (std::uint32_t i = writeCursor; i != tail && gathered < limit; ++i) {
        const WaveHeader& header = *entry(i).header;
        const std::uint32_t remaining =
            (header.bufferLength > offset ? header.bufferLength - offset : 0) / format.blockAlign;
        const std::uint32_t frames = std::min(remaining, limit - gathered);
        applyGain(header.data + offset, frames, gathered);
        gathered += frames;
        if (frames < remaining) {
            break;
        }
        offset = 0;
    }
    if (gathered == 0) {
        advance(0); // only remainders shorter than a frame: those buffers are done
        return;
    }
    const snd_pcm_sframes_t written = snd_pcm_writei(handle, scratch.get(), gathered);
    if (written == -EAGAIN) {
        return;
    }
    if (written < 0) {
        recover(written); // the chunk is written again on the next round, if the PCM is back
        return;
    }
    advance(static_cast<std::uint32_t>(written));
}

void AlsaWaveOut::advance(std::uint32_t frames) {
    while (writeCursor != tail) {
        Entry& current = entry(writeCursor);
        const WaveHeader& header = *current.header;
        if (writeOffset == 0) {
            current.startFrame = framesWritten;
        }
        const std::uint32_t remaining =
            (header.bufferLength > writeOffset ? header.bufferLength - writeOffset : 0) /
            format.blockAlign;
        const std::uint32_t taken = std::min(remaining, frames);
        writeOffset += taken * format.blockAlign;
        framesWritten += taken;
        frames -= taken;
        if (header.bufferLength >= writeOffset + format.blockAlign) {
            return; // more of this buffer to write
        }
        current.endFrame = framesWritten;
        ++writeCursor;
        writeOffset = 0;
    }
}

bool AlsaWaveOut::completePlayed() {
    if (head == writeCursor) {
        return false;
    }
    const std::int64_t played = playedFrames();
    bool moved = false;
    while (head != writeCursor && entry(head).endFrame <= played) {
        poster.post(*this, entry(head).header, session);
        ++head;
        moved = true;
    }
    return moved;
}

std::int64_t AlsaWaveOut::playedFrames() {
    snd_pcm_t* handle = asPcm(pcm);
    switch (snd_pcm_state(handle)) {
    case SND_PCM_STATE_XRUN:
    case SND_PCM_STATE_SETUP:
        return framesWritten; // ran dry, or drained: everything written has been played
    case SND_PCM_STATE_PREPARED:
        return preparedAt; // not started yet (some plugins report no delay before the start)
    default:
        break;
    }
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(handle, &delay) < 0) {
        return framesWritten;
    }
    return std::max(preparedAt, framesWritten - std::max<snd_pcm_sframes_t>(delay, 0));
}

void AlsaWaveOut::drainNearTheEnd() {
    snd_pcm_t* handle = asPcm(pcm);
    snd_pcm_sframes_t delay = 0;
    if (draining || writeCursor != tail || head == writeCursor ||
        snd_pcm_state(handle) != SND_PCM_STATE_RUNNING || snd_pcm_delay(handle, &delay) < 0) {
        return;
    }
    if (delay > drainFrames()) {
        return;
    }
    // Some plugins (PulseAudio's) wait here until the PCM has played out, whatever the
    // non-blocking mode says: hence only this close to the end.
    const int drained = snd_pcm_drain(handle);
    if (drained == 0 || drained == -EAGAIN) {
        draining = true;
    }
}

std::int64_t AlsaWaveOut::drainFrames() const {
    return std::int64_t{format.samplesPerSecond} * kDrainWithinMilliseconds / 1000;
}

bool AlsaWaveOut::recover(long error) {
    if (error == -EPIPE || error == -ESTRPIPE) {
        if (error == -EPIPE) {
            underruns.fetch_add(1);
        }
        // Underruns and suspends are recovered in place; the stream goes on with the next
        // write. Whatever was written before has been played (or is lost with the underrun).
        preparedAt = framesWritten;
        draining = false;
        lastPlayed = -1;
        const auto now = std::chrono::steady_clock::now();
        if (framesWritten != recoveryStreakWritten) {
            recoveryStreakWritten = framesWritten;
            recoveryStreakSince = now;
        } else if (now - recoveryStreakSince > kStoppedPlayingAfter) {
            // Recovered again and again without taking a frame: PipeWire's ALSA plugin keeps
            // reporting an underrun this way once its server has gone, and nothing else.
            fail(-EIO);
            return false;
        }
        const int recovered = snd_pcm_recover(asPcm(pcm), static_cast<int>(error), 1);
        if (recovered == 0) {
            return true;
        }
        error = recovered;
    }
    fail(error);
    return false;
}

void AlsaWaveOut::fail(long error) {
    failure = error;
    std::fprintf(stderr, "tunpak: the sound device failed: %s\n",
                 snd_strerror(static_cast<int>(error)));
    // Nothing is written to the PCM again; every buffer goes back, oldest first, and then the
    // failure itself (a completion without a buffer).
    for (std::uint32_t i = head; i != tail; ++i) {
        poster.post(*this, entry(i).header, session);
    }
    head = writeCursor = tail;
    writeOffset = 0;
    poster.post(*this, nullptr, session);
}

void AlsaWaveOut::applyGain(const std::uint8_t* source, std::uint32_t frames,
                            std::uint32_t atFrame) {
    const std::uint32_t bytes = frames * format.blockAlign;
    std::uint8_t* const target = scratch.get() + atFrame * format.blockAlign;
    const std::uint32_t value = volume.load();
    const std::int32_t left = static_cast<std::int32_t>(value & 0xFFFFu);
    const std::int32_t right = static_cast<std::int32_t>(value >> 16);
    if (left == 0xFFFF && (right == 0xFFFF || format.channels == 1)) {
        std::memcpy(target, source, bytes);
        return;
    }
    const std::uint32_t samples = bytes / 2;
    for (std::uint32_t i = 0; i < samples; ++i) {
        std::int16_t sample;
        std::memcpy(&sample, source + 2 * i, 2);
        // Channel 0 takes the left gain, channel 1 the right; a mono stream the left.
        const std::int32_t gain = (format.channels >= 2 && i % format.channels == 1) ? right : left;
        const auto scaled = static_cast<std::int16_t>(sample * gain / 0xFFFF);
        std::memcpy(target + 2 * i, &scaled, 2);
    }
}
