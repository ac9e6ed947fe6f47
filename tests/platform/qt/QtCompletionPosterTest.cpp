/*
 * Checks how completions posted from any thread reach their sink on the thread that runs Qt's
 * event loop. A post only queues the header with its session; a later pass of the event loop, or a
 * direct deliverPending, hands the queue to the sink in posted order. The sink notes what it gets,
 * and the tests compare that with the addresses of the fixture's headers. Draining runs other
 * events while completions are held back, and forgetting a sink removes its entries alone.
 */
#include "platform/qt/QtCompletionPoster.h"
#include "playback/WaveOut.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Records what reaches it, and on which thread.
class RecordingSink final : public CompletionSink {
  public:
    // The three lists grow together: index i in each describes the i-th delivery.
    std::vector<WaveHeader*> headers;
    std::vector<std::uint32_t> sessions;
    std::vector<std::thread::id> threads;
    std::function<void()> onDelivery;

    void deliverCompletion(WaveHeader* header, std::uint32_t session) override {
        headers.push_back(header);
        sessions.push_back(session);
        threads.push_back(std::this_thread::get_id());
        // Runs after the recording, so a hook already finds the current completion counted in
        // `headers`.
        if (onDelivery) {
            onDelivery();
        }
    }
};

class QtCompletionPosterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            // QCoreApplication keeps references to argc and argv, so they must live as long as it
            // does; hence all are static.
            static int argc = 1;
            static char name[] = "tunpak_qtloop_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }
    QtCompletionPoster poster;
    RecordingSink sink;
    // Only the addresses matter here, as the identity of each completion.
    WaveHeader headers[64];

    // Runs the event loop until the sink has `count` completions (or the loop has nothing left).
    void processUntil(std::size_t count) {
        // processEvents returns when nothing is pending, so the bound on passes ends the loop if a
        // completion is lost; expectInOrder then reports the shortage.
        for (int guard = 0; guard < 10000 && sink.headers.size() < count; ++guard) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    void expectInOrder(std::size_t count) {
        // Leaves this helper on a mismatch, before the loop could index past the recorded headers.
        ASSERT_EQ(sink.headers.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(sink.headers[i], &headers[i]) << i;
        }
    }
};

TEST_F(QtCompletionPosterTest, DeliversOnTheUiThreadInPostedOrder) {
    std::thread writer([this] {
        for (int i = 0; i < 64; ++i) {
            poster.post(sink, &headers[i], 7);
        }
    });
    writer.join();
    EXPECT_TRUE(sink.headers.empty()); // nothing happens outside the event loop
    processUntil(64);
    expectInOrder(64);
    for (std::size_t i = 0; i < sink.headers.size(); ++i) {
        EXPECT_EQ(sink.threads[i], std::this_thread::get_id());
        EXPECT_EQ(sink.sessions[i], 7u);
    }
}

TEST_F(QtCompletionPosterTest, DrainDispatchesOtherEventsAndHoldsCompletionsBack) {
    for (int i = 0; i < 4; ++i) {
        poster.post(sink, &headers[i], 1);
    }
    bool otherEventRan = false;
    // Queued, because a direct call on the poster's own thread would run the lambda before the
    // drain starts.
    QMetaObject::invokeMethod(
        &poster,
        [&] {
            otherEventRan = true;
            // A completion arriving during the drain queues up behind the others.
            poster.post(sink, &headers[4], 1);
        },
        Qt::QueuedConnection);
    poster.drainPendingEvents();
    EXPECT_TRUE(otherEventRan);
    EXPECT_TRUE(sink.headers.empty());
    EXPECT_EQ(poster.pendingCount(), 5u);
    // Nothing is posted after the drain, so delivery of the 4 + 1 held completions depends on a
    // wake that outlasts it.
    processUntil(5);
    expectInOrder(5);
}

TEST_F(QtCompletionPosterTest, DrainFromInsideADeliveryHoldsTheRestInOrder) {
    // As at the end of a track: a delivery changes tracks, and stopping drains the queue.
    bool drained = false;
    sink.onDelivery = [&] {
        // Only the first delivery drains; a second drain would find two headers recorded and fail
        // the check for one.
        if (!drained) {
            drained = true;
            poster.drainPendingEvents();
            EXPECT_EQ(sink.headers.size(), 1u); // none delivered inside the drain
        }
    };
    for (int i = 0; i < 6; ++i) {
        poster.post(sink, &headers[i], 1);
    }
    processUntil(6);
    expectInOrder(6);
}

TEST_F(QtCompletionPosterTest, WithoutWakesCompletionsWaitForTheOwnersTick) {
    poster.setWakeOnPost(false);
    std::thread writer([this] {
        for (int i = 0; i < 5; ++i) {
            poster.post(sink, &headers[i], 3);
        }
    });
    writer.join();
    // Many passes, so that a wake posted by mistake would have its chance to deliver.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    EXPECT_TRUE(sink.headers.empty()); // the event loop alone delivers nothing
    EXPECT_EQ(poster.pendingCount(), 5u);
    poster.deliverPending(); // the tick
    expectInOrder(5);
    EXPECT_EQ(sink.threads[4], std::this_thread::get_id());

    // Turning wakes back on hands over what waits without another post.
    poster.post(sink, &headers[5], 3);
    poster.setWakeOnPost(true);
    processUntil(6);
    expectInOrder(6);
}

TEST_F(QtCompletionPosterTest, ForgetDropsOnlyThatSinksCompletions) {
    RecordingSink other;
    // The sink's two completions surround the other's, so forget must remove entries on both sides
    // and keep the middle one.
    poster.post(sink, &headers[0], 1);
    poster.post(other, &headers[1], 1);
    poster.post(sink, &headers[2], 1);
    poster.forget(sink);
    // Waits on the other sink, since the forgotten one should receive nothing that could end the
    // loop.
    for (int guard = 0; guard < 100 && other.headers.empty(); ++guard) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    EXPECT_TRUE(sink.headers.empty());
    ASSERT_EQ(other.headers.size(), 1u);
    EXPECT_EQ(other.headers[0], &headers[1]);
}

} // namespace
