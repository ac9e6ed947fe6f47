#pragma once

#include "platform/instance/InstanceLock.h"
#include "platform/instance/InstanceServer.h"

#include <memory>
#include <optional>
#include <string>

class MainWindow;
class UserDialogs;
class WaveOut;

// What happens before the window exists: the audio device check and the single-instance check,
// and afterwards the listening end of the hand-over.
//
//   AppStartup startup;
//   if (auto code = startup.checkBeforeWindow(device, dialogs, ownPath)) return *code;
//   MainWindow window(...);
//   startup.serve(window);
//
// decide() is the same check without a dialog, for a start that has no toolkit yet.
class AppStartup {
  public:
    enum class Decision {
        Run,        // the first instance (holding the lock when there is one to hold)
        NoDevice,   // no audio device: report it and exit with kNoDeviceExitCode
        HandedOver, // a player was running and has been given `ownPath`: exit 0
    };

    // The pause before the one retry of an unanswered hand-over.
    static constexpr int kHandOverRetryMs = 1000;
    static constexpr int kNoDeviceExitCode = -1;
    static constexpr const char* kNoDeviceText = "No audio devices in this system";

    // The exit code when the process must end now: -1 without an audio device (after the error
    // box), 0 for a second start (after handing `ownPath` to the running player). None for the
    // first instance, which then holds the instance lock.
    std::optional<int> checkBeforeWindow(WaveOut& device, UserDialogs& dialogs,
                                         const std::string& ownPath);
    Decision decide(WaveOut& device, const std::string& ownPath);
    // Starts taking paths from later starts; they go to `window`. False when the socket cannot
    // be set up (the player then runs alone).
    bool serve(MainWindow& window);

  private:
    std::string directory; // empty: no usable instance directory
    InstanceLock lock;
    bool lockHeld = false;
    std::unique_ptr<InstanceServer> server;
};
