#include "platform/mainloop/MainLoopCompletionPoster.h"

#include <algorithm>
#include <utility>

namespace {

void removeSource(GSource*& source) {
    if (source != nullptr) {
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }
}

} // namespace

MainLoopCompletionPoster::~MainLoopCompletionPoster() {
    std::lock_guard<std::mutex> lock(mutex);
    removeSource(wakeSource);
    removeSource(beatSource);
}

void MainLoopCompletionPoster::post(CompletionSink& sink, WaveHeader* header,
                                    std::uint32_t session) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.push_back(Completion{&sink, header, session});
    // A drain wakes once when it ends; a wake now would only be dispatched by the drain itself.
    if (holdDepth == 0 && pending.size() >= kWakeAtOnceCount) {
        wakeLocked();
    }
    beatLocked();
}

void MainLoopCompletionPoster::setBeatWork(std::function<void()> work) {
    beatWork = std::move(work);
    if (beatWork) {
        std::lock_guard<std::mutex> lock(mutex);
        beatLocked();
    }
    // Without work the beat stops by itself once nothing comes.
}

void MainLoopCompletionPoster::wakeLocked() {
    if (wakeSource != nullptr) {
        return;
    }
    // Attaching from another thread is safe in GLib and wakes the context out of its poll.
    // Default priority, as input and timers have: completions refill the device.
    wakeSource = g_idle_source_new();
    g_source_set_priority(wakeSource, G_PRIORITY_DEFAULT);
    g_source_set_callback(wakeSource, &MainLoopCompletionPoster::onWake, this, nullptr);
    g_source_set_name(wakeSource, "device completions");
    g_source_attach(wakeSource, g_main_context_default());
}

void MainLoopCompletionPoster::beatLocked() {
    if (beatSource != nullptr) {
        return;
    }
    beatSource = g_timeout_source_new(beatPeriodMs);
    g_source_set_callback(beatSource, &MainLoopCompletionPoster::onBeat, this, nullptr);
    g_source_set_name(beatSource, "completion beat");
    g_source_attach(beatSource, g_main_context_default());
}

gboolean MainLoopCompletionPoster::onWake(gpointer self) {
    auto* poster = static_cast<MainLoopCompletionPoster*>(self);
    {
        std::lock_guard<std::mutex> lock(poster->mutex);
        // The context keeps its own reference while it dispatches.
        g_source_unref(poster->wakeSource);
        poster->wakeSource = nullptr;
    }
    // While a drain holds completions back they stay queued; the drain wakes us again.
    poster->deliverPending();
    return G_SOURCE_REMOVE;
}

gboolean MainLoopCompletionPoster::onBeat(gpointer self) {
    auto* poster = static_cast<MainLoopCompletionPoster*>(self);
    {
        std::lock_guard<std::mutex> lock(poster->mutex);
        // A beat that finds nothing and has no work is the last: the next post starts it again.
        if (poster->pending.empty() && !poster->beatWork) {
            g_source_unref(poster->beatSource);
            poster->beatSource = nullptr;
            return G_SOURCE_REMOVE;
        }
    }
    poster->deliverPending();
    if (poster->beatWork) {
        poster->beatWork();
    }
    return G_SOURCE_CONTINUE;
}

void MainLoopCompletionPoster::forget(CompletionSink& sink) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&sink](const Completion& c) { return c.sink == &sink; }),
                  pending.end());
}

std::size_t MainLoopCompletionPoster::pendingCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size();
}

void MainLoopCompletionPoster::drainPendingEvents() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++holdDepth;
    }
    // Until nothing is ready: what the dispatched sources add is drained as well.
    GMainContext* context = g_main_context_default();
    while (g_main_context_iteration(context, FALSE)) {
    }
    std::lock_guard<std::mutex> lock(mutex);
    --holdDepth;
    if (holdDepth == 0 && !pending.empty()) {
        wakeLocked();
    }
}

void MainLoopCompletionPoster::deliverPending() {
    // One at a time: a delivery may re-enter (the end of a track changes tracks, stopping
    // drains) and the FIFO may change under it.
    for (;;) {
        Completion next{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (holdDepth > 0 || pending.empty()) {
                return;
            }
            next = pending.front();
            pending.pop_front();
        }
        next.sink->deliverCompletion(next.header, next.session);
    }
}
