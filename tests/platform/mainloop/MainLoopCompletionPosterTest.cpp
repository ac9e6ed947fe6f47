#include "platform/mainloop/MainLoopCompletionPoster.h"
#include "playback/WaveOut.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How long a test waits for the main loop to wake before it calls the wake lost.
constexpr guint kDeadlineMs = 10000;

// Records what reaches it, and on which thread.
class RecordingSink final : public CompletionSink {
  public:
    std::vector<WaveHeader*> headers;
    std::vector<std::uint32_t> sessions;
    std::vector<std::thread::id> threads;
    std::function<void()> onDelivery;

    void deliverCompletion(WaveHeader* header, std::uint32_t session) override {
        headers.push_back(header);
        sessions.push_back(session);
        threads.push_back(std::this_thread::get_id());
        if (onDelivery) {
            onDelivery();
        }
    }
};

// Dispatches everything ready on the default main context, without waiting.
void runPending() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Schedules `work` as another source of the default main context (an input or timer event).
void addIdle(std::function<void()> work) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs the default main context until `done`, at most kDeadlineMs; false when the deadline
// passed first.
bool awaitUntil(const std::function<bool()>& done) {
    bool passed = false;
    const guint deadline = g_timeout_add(
        kDeadlineMs,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &passed);
    while (!done() && !passed) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!passed) {
        g_source_remove(deadline);
    }
    return !passed;
}

// Whether a source of `poster`'s (its wake or its beat) is attached to the default context.
bool hasSource(const MainLoopCompletionPoster* poster) {
    return g_main_context_find_source_by_user_data(
               nullptr, const_cast<MainLoopCompletionPoster*>(poster)) != nullptr;
}

class MainLoopCompletionPosterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Whatever an earlier test left behind must not be taken for this test's work.
        runPending();
    }
    void TearDown() override { runPending(); }

    std::unique_ptr<MainLoopCompletionPoster> owned = std::make_unique<MainLoopCompletionPoster>();
    MainLoopCompletionPoster& poster = *owned;
    RecordingSink sink;
    WaveHeader headers[64];

    void expectInOrder(std::size_t count) {
        ASSERT_EQ(sink.headers.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(sink.headers[i], &headers[i]) << i;
        }
    }
};

// A reset's worth of completions (the whole ring) wakes the UI thread at once.
TEST_F(MainLoopCompletionPosterTest, DeliversOnTheUiThreadInPostedOrder) {
    std::thread writer([this] {
        for (int i = 0; i < 64; ++i) {
            poster.post(sink, &headers[i], 7);
        }
    });
    writer.join();
    EXPECT_TRUE(sink.headers.empty()); // nothing happens outside the main loop
    runPending();
    expectInOrder(64);
    for (std::size_t i = 0; i < sink.headers.size(); ++i) {
        EXPECT_EQ(sink.threads[i], std::this_thread::get_id());
        EXPECT_EQ(sink.sessions[i], 7u);
    }
}

// The main loop sleeps in its poll between buffers; the beat must deliver what the device
// thread posts, round after round, without anything else happening on the UI thread.
TEST_F(MainLoopCompletionPosterTest, TheBeatDeliversWhileTheLoopSleeps) {
    constexpr std::size_t kRounds = 10;
    constexpr std::size_t kPerRound = 3; // fewer than wake the loop at once
    static_assert(kPerRound < MainLoopCompletionPoster::kWakeAtOnceCount);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::mutex mutex;
    std::condition_variable delivered;
    std::size_t deliveredCount = 0;
    sink.onDelivery = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        deliveredCount = sink.headers.size();
        delivered.notify_one();
        if (deliveredCount == kRounds * kPerRound) {
            g_main_loop_quit(loop);
        }
    };
    // The deadline ends the loop if a wake is lost; the writer then gives up as well.
    struct Deadline {
        GMainLoop* loop;
        bool passed;
    } deadline{loop, false};
    const guint deadlineId = g_timeout_add(
        kDeadlineMs,
        [](gpointer data) -> gboolean {
            auto* d = static_cast<Deadline*>(data);
            d->passed = true;
            g_main_loop_quit(d->loop);
            return G_SOURCE_REMOVE;
        },
        &deadline);

    bool stopWriter = false;
    std::thread writer([&] {
        for (std::size_t round = 0; round < kRounds; ++round) {
            {
                // Each round waits for the last one to be delivered, so that the loop has
                // nothing left to do and goes back to its poll before the next post.
                std::unique_lock<std::mutex> lock(mutex);
                delivered.wait(lock,
                               [&] { return stopWriter || deliveredCount == round * kPerRound; });
                if (stopWriter) {
                    return;
                }
            }
            for (std::size_t i = 0; i < kPerRound; ++i) {
                poster.post(sink, &headers[round * kPerRound + i], 2);
            }
        }
    });
    g_main_loop_run(loop);
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopWriter = true;
        delivered.notify_one();
    }
    writer.join();
    if (!deadline.passed) {
        g_source_remove(deadlineId);
    }
    g_main_loop_unref(loop);

    EXPECT_FALSE(deadline.passed) << "the loop was not woken; delivered " << sink.headers.size();
    expectInOrder(kRounds * kPerRound);
    for (std::thread::id thread : sink.threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

// A few completions wait for the beat, so that the UI thread wakes once for several; a reset's
// worth wakes it at once, so that the device is refilled before it runs dry.
TEST_F(MainLoopCompletionPosterTest, AFewWaitForTheBeatAndManyWakeAtOnce) {
    MainLoopCompletionPoster slowBeat(kDeadlineMs * 100); // a beat that never comes in the test
    constexpr int kFew = int(MainLoopCompletionPoster::kWakeAtOnceCount) - 1;
    std::thread writer([&] {
        for (int i = 0; i < kFew; ++i) {
            slowBeat.post(sink, &headers[i], 3);
        }
    });
    writer.join();
    runPending();
    EXPECT_TRUE(sink.headers.empty());
    EXPECT_EQ(slowBeat.pendingCount(), std::size_t(kFew));
    std::thread last([&] { slowBeat.post(sink, &headers[kFew], 3); });
    last.join();
    runPending();
    expectInOrder(kFew + 1);
    EXPECT_EQ(sink.threads[0], std::this_thread::get_id());
}

// A window's drawing shares the beat: the beat delivers first, so what the completions moved
// shows in the same wake-up; with work the beat goes on without completions, and without work
// it stops once nothing comes, and starts again with the next post.
TEST_F(MainLoopCompletionPosterTest, TheBeatDeliversBeforeItsWorkAndStopsWithoutIt) {
    MainLoopCompletionPoster fastBeat(10);
    std::vector<std::size_t> deliveredAtBeat;
    fastBeat.setBeatWork([&] { deliveredAtBeat.push_back(sink.headers.size()); });
    for (int i = 0; i < 3; ++i) {
        fastBeat.post(sink, &headers[i], 4);
    }
    ASSERT_TRUE(awaitUntil([&] { return deliveredAtBeat.size() >= 3; }));
    EXPECT_EQ(deliveredAtBeat[0], 3u); // delivered before the work, in the same beat
    expectInOrder(3);

    fastBeat.setBeatWork({});
    ASSERT_TRUE(awaitUntil([&] { return !hasSource(&fastBeat); })) << "the beat went on";
    fastBeat.post(sink, &headers[3], 4);
    ASSERT_TRUE(awaitUntil([&] { return sink.headers.size() == 4; })) << "no beat after a post";
    expectInOrder(4);
}

TEST_F(MainLoopCompletionPosterTest, DrainDispatchesOtherEventsAndHoldsCompletionsBack) {
    for (int i = 0; i < 4; ++i) {
        poster.post(sink, &headers[i], 1);
    }
    bool otherEventRan = false;
    bool laterEventRan = false;
    addIdle([&] {
        otherEventRan = true;
        // A completion arriving during the drain queues up behind the others.
        poster.post(sink, &headers[4], 1);
        // An event added by a dispatched one is drained as well.
        addIdle([&] { laterEventRan = true; });
    });
    poster.drainPendingEvents();
    EXPECT_TRUE(otherEventRan);
    EXPECT_TRUE(laterEventRan);
    EXPECT_TRUE(sink.headers.empty());
    EXPECT_EQ(poster.pendingCount(), 5u);
    runPending(); // the drain has woken the loop for them
    expectInOrder(5);
}

TEST_F(MainLoopCompletionPosterTest, DrainFromInsideADeliveryHoldsTheRestInOrder) {
    // As at the end of a track: a delivery changes tracks, and stopping drains the queue.
    bool drained = false;
    sink.onDelivery = [&] {
        if (!drained) {
            drained = true;
            poster.drainPendingEvents();
            EXPECT_EQ(sink.headers.size(), 1u); // none delivered inside the drain
        }
    };
    constexpr int kCount = int(MainLoopCompletionPoster::kWakeAtOnceCount);
    for (int i = 0; i < kCount; ++i) {
        poster.post(sink, &headers[i], 1);
    }
    runPending();
    expectInOrder(kCount);
}

TEST_F(MainLoopCompletionPosterTest, ForgetDropsOnlyThatSinksCompletions) {
    RecordingSink other;
    poster.post(sink, &headers[0], 1);
    poster.post(other, &headers[1], 1);
    // Enough to wake the loop at once.
    for (std::size_t i = 2; i < MainLoopCompletionPoster::kWakeAtOnceCount; ++i) {
        poster.post(sink, &headers[i], 1);
    }
    poster.forget(sink);
    runPending();
    EXPECT_TRUE(sink.headers.empty());
    ASSERT_EQ(other.headers.size(), 1u);
    EXPECT_EQ(other.headers[0], &headers[1]);
}

// A poster destroyed with its wake and its beat attached leaves nothing behind that could call
// into it.
TEST_F(MainLoopCompletionPosterTest, DestroyedPosterLeavesNoSourceBehind) {
    for (std::size_t i = 0; i < MainLoopCompletionPoster::kWakeAtOnceCount; ++i) {
        poster.post(sink, &headers[i], 1);
    }
    poster.setBeatWork([] {});
    ASSERT_TRUE(g_main_context_pending(nullptr)); // the wake is attached
    const MainLoopCompletionPoster* gone = owned.get();
    owned.reset();
    EXPECT_FALSE(hasSource(gone));
    EXPECT_FALSE(g_main_context_pending(nullptr));
    runPending();
    EXPECT_TRUE(sink.headers.empty());
}

} // namespace
