#pragma once

// What the ALSA tests share: ALSA's "default" PCM pointed at a raw file (its slave is "null", so
// no sound card is needed and everything written lands at once), and a poster whose completions
// wait until the test thread, standing in for the UI thread, delivers them.

#include "playback/CompletionPoster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>

namespace alsatest {

// Guards against a hang, not a speed requirement.
inline constexpr auto kHangGuard = std::chrono::seconds(60);

// The file this process's "default" PCM writes to (a name of its own, so that test processes
// running side by side never share one).
inline const std::filesystem::path& recordingFile() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tunpak-alsa-test-" + std::to_string(std::random_device{}()) + ".raw");
    return path;
}

// Points ALSA at that configuration before anything opens a PCM (ALSA reads it once per
// process). Register it once per test program.
class FileDeviceEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        const auto config = recordingFile().string() + ".conf";
        std::ofstream out(config);
        out << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
            << recordingFile().string() << "\"\n  format \"raw\"\n}\n";
        out.close();
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::remove(recordingFile());
        std::filesystem::remove(recordingFile().string() + ".conf");
    }
};

class PumpPoster final : public CompletionPoster {
  public:
    void post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) override {
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_back({&sink, header, session});
        arrived.notify_all();
    }
    void forget(CompletionSink& sink) override {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase_if(pending, [&](const Item& i) { return i.sink == &sink; });
    }
    // Delivers completions until `done` holds; false if the guard time passes first.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (!done()) {
            Item next{};
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!arrived.wait_until(lock, deadline, [&] { return !pending.empty(); })) {
                    return false;
                }
                next = pending.front();
                pending.pop_front();
            }
            next.sink->deliverCompletion(next.header, next.session);
        }
        return true;
    }
    std::size_t waiting() {
        std::lock_guard<std::mutex> lock(mutex);
        return pending.size();
    }

  private:
    struct Item {
        CompletionSink* sink;
        WaveHeader* header;
        std::uint32_t session;
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Item> pending;
};

} // namespace alsatest
