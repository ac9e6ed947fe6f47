/*
 * Imitates an audio device by moving header pointers between two queues, without sound. write
 * appends to queue, and playOne takes the oldest header and reports it to the client; reset moves
 * everything pending to returned, which playOne serves first. The header flags follow these moves,
 * which lets unprepare refuse a header that is still queued.
 */
#include "FakeWaveOut.h"

namespace {
constexpr int kStillPlaying = 33; // unprepare of a queued header
} // namespace

int FakeWaveOut::open(const WaveFormat& f, WaveOutClient& c) {
    if (isOpen) {
        return kWaveAlreadyOpen;
    }
    if (devices < 1) {
        return kWaveNoDevice;
    }
    client = &c;
    format = f;
    isOpen = true;
    paused = false;
    ++opens;
    return kWaveOk;
}

int FakeWaveOut::prepare(WaveHeader& header) {
    header.flags |= kWavePrepared;
    return kWaveOk;
}

int FakeWaveOut::write(WaveHeader& header) {
    if (!isOpen) {
        return kWaveNotOpen;
    }
    header.flags = (header.flags & ~kWaveDone) | kWaveInQueue;
    queue.push_back(&header);
    return kWaveOk;
}

int FakeWaveOut::unprepare(WaveHeader& header) {
    if ((header.flags & kWaveInQueue) != 0) {
        return kStillPlaying;
    }
    header.flags &= ~kWavePrepared;
    return kWaveOk;
}

int FakeWaveOut::pause() {
    paused = true;
    return kWaveOk;
}

int FakeWaveOut::restart() {
    paused = false;
    return kWaveOk;
}

int FakeWaveOut::reset() {
    // The client is not called here; it learns of these buffers one at a time through later
    // playOne calls.
    for (WaveHeader* header : queue) {
        header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
        returned.push_back(header);
    }
    queue.clear();
    return kWaveOk;
}

int FakeWaveOut::close() {
    queue.clear();
    returned.clear(); // undelivered completions of a closed stream are dropped
    isOpen = false;
    client = nullptr;
    return kWaveOk;
}

bool FakeWaveOut::playOne() {
    if (!isOpen || client == nullptr) {
        return false;
    }
    WaveHeader* header = nullptr;
    // Pausing holds back only queued audio, so buffers returned by a reset are delivered even
    // while paused.
    if (!returned.empty()) {
        header = returned.front();
        returned.pop_front();
    } else if (!queue.empty() && !paused) {
        header = queue.front();
        queue.pop_front();
        header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
    } else {
        return false;
    }
    // The header has already left its queue, so the client may write it again from within this
    // call.
    client->waveDone(*header);
    return true;
}

int FakeWaveOut::playAll(int limit) {
    int played = 0;
    // A client that refills on each completion could keep this going endlessly, so the limit is
    // tested before another buffer is taken.
    while (played < limit && playOne()) {
        ++played;
    }
    return played;
}
