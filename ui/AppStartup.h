#pragma once

#include "platform/instance/InstanceLock.h"
#include "platform/instance/InstanceServer.h"
#include "platform/instance/SessionBusInstance.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UserDialogs;
class WaveOut;

// What happens before the window exists: the audio device check and the single-instance check,
// and afterwards the listening end of the hand-over.
//
//   AppStartup startup;
//   const AppStartup::Decision decision = startup.decide(device, {ownPath}); // no toolkit yet
//   if (decision == AppStartup::Decision::NoDevice) return AppStartup::reportNoDevice(dialogs);
//   MainWindow window(...);
//   startup.serve([&window](const std::string& path) { window.receiveHandOver(path); });
class AppStartup {
  public:
    enum class Decision {
        Run,        // the first instance (owning the bus name, or holding the lock)
        NoDevice,   // no audio device: report it and exit with kNoDeviceExitCode
        HandedOver, // a player was running and has been given the paths: exit 0
    };

    // The pause before the one retry of an unanswered hand-over through the socket.
    static constexpr int kHandOverRetryMs = 1000;
    static constexpr int kNoDeviceExitCode = -1;
    static constexpr const char* kNoDeviceText = "No audio devices in this system";

    // Whether this process goes on: without an audio device it must not; a second start hands
    // `paths` (its own path, then the files it was given) to the running player and ends. The
    // session bus decides who is first; without one, the per-user lock does, and the path goes
    // through the local socket (retried once after kHandOverRetryMs). Shows nothing, so it runs
    // before any toolkit.
    Decision decide(WaveOut& device, const std::vector<std::string>& paths);
    // The error box for a system without an audio device; the exit code to end with.
    static int reportNoDevice(UserDialogs& dialogs);
    // Starts taking paths from later starts; they go to `onPath` on the main loop. False when
    // they cannot be taken (the player then runs alone).
    bool serve(std::function<void(const std::string&)> onPath);

  private:
    SessionBusInstance bus;
    std::string directory; // empty: no usable instance directory
    InstanceLock lock;
    bool lockHeld = false;
    std::unique_ptr<InstanceServer> server;
};
