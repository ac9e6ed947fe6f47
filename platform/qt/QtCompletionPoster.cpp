/*
 * Queues completions under a mutex and hands them to their sinks on the thread this QObject lives
 * in. A custom event is the wake: wakeLocked() posts it and sets wakePosted, and event() clears
 * the flag before it delivers. While drainPendingEvents() runs, holdDepth keeps deliverPending()
 * from taking anything out of the queue.
 */
#include "platform/qt/QtCompletionPoster.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace {

const QEvent::Type kCompletionEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

QtCompletionPoster::QtCompletionPoster(QObject* parent) : QObject(parent) {}

QtCompletionPoster::~QtCompletionPoster() = default;

void QtCompletionPoster::post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.push_back(Completion{&sink, header, session});
    if (wakeOnPost) {
        wakeLocked();
    }
}

void QtCompletionPoster::setWakeOnPost(bool wake) {
    std::lock_guard<std::mutex> lock(mutex);
    wakeOnPost = wake;
    // Completions queued while waking was off have no event under way, so turning it on has to
    // post one for them.
    if (wake && !pending.empty()) {
        wakeLocked();
    }
}

void QtCompletionPoster::wakeLocked() {
    // Posts that come before the event has run share it: ten in a row cost one event. Qt deletes
    // the event after dispatch.
    if (!wakePosted) {
        wakePosted = true;
        QCoreApplication::postEvent(this, new QEvent(kCompletionEvent));
    }
}

void QtCompletionPoster::forget(CompletionSink& sink) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&sink](const Completion& c) { return c.sink == &sink; }),
                  pending.end());
}

std::size_t QtCompletionPoster::pendingCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size();
}

void QtCompletionPoster::drainPendingEvents() {
    ++holdDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --holdDepth;
    // A wake dispatched during the drain clears wakePosted but delivers nothing, so without a new
    // one the held completions would sit until the next post. In nested drains only the outermost
    // gets here with zero.
    if (holdDepth == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!pending.empty()) {
            wakeLocked();
        }
    }
}

void QtCompletionPoster::deliverPending() {
    // One at a time: a delivery may re-enter (the end of a track changes tracks, stopping
    // drains) and the FIFO may change under it.
    while (holdDepth == 0) {
        Completion next{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (pending.empty()) {
                return;
            }
            next = pending.front();
            pending.pop_front();
        }
        // The mutex is released by now: a sink that calls post() or forget() locks it again, and
        // std::mutex is not recursive.
        next.sink->deliverCompletion(next.header, next.session);
    }
}

bool QtCompletionPoster::event(QEvent* e) {
    if (e->type() != kCompletionEvent) {
        return QObject::event(e);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared before delivering: otherwise a completion posted just after the queue was found
        // empty would see the flag still set and get no wake.
        wakePosted = false;
    }
    // While a drain holds completions back they stay queued; the drain wakes us again.
    deliverPending();
    return true;
}
