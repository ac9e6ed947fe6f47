#include "ui/AppStartup.h"

#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceDirectory.h"
#include "playback/WaveOut.h"
#include "ui/UserDialogs.h"

#include <chrono>
#include <thread>

int AppStartup::reportNoDevice(UserDialogs& dialogs) {
    dialogs.showError(kNoDeviceText, "Tunpak Player");
    return kNoDeviceExitCode;
}

AppStartup::Decision AppStartup::decide(WaveOut& device, const std::vector<std::string>& paths) {
    if (device.deviceCount() < 1) {
        return Decision::NoDevice;
    }
    switch (bus.registerOnBus()) {
    case SessionBusInstance::Role::Primary:
        return Decision::Run;
    case SessionBusInstance::Role::Remote:
        bus.handOver(paths); // a path that cannot be carried is simply not sent
        return Decision::HandedOver;
    case SessionBusInstance::Role::NoSessionBus:
    case SessionBusInstance::Role::Unregistered:
        break;
    }
    directory = instanceDirectory();
    if (directory.empty()) {
        return Decision::Run; // no safe place for the marker: run alone
    }
    const InstanceLock::Result result = lock.acquire(instanceLockPath(directory));
    lockHeld = result == InstanceLock::Result::Acquired;
    if (result != InstanceLock::Result::HeldByAnother) {
        return Decision::Run; // first instance, or no lock to be had: run
    }
    const std::string socketPath = instanceSocketPath(directory);
    bool retried = false;
    for (const std::string& path : paths) {
        if (sendToRunningInstance(socketPath, path) == 0 && !retried) {
            // The running player may still be starting; it gets one more chance.
            retried = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kHandOverRetryMs));
            sendToRunningInstance(socketPath, path);
        }
    }
    return Decision::HandedOver;
}

bool AppStartup::serve(std::function<void(const std::string&)> onPath) {
    if (bus.role() == SessionBusInstance::Role::Primary) {
        bus.onPath(std::move(onPath));
        return true;
    }
    // Only the holder of the lock may replace the socket.
    if (!lockHeld) {
        return false;
    }
    server = std::make_unique<InstanceServer>(std::move(onPath));
    return server->listen(instanceSocketPath(directory));
}
