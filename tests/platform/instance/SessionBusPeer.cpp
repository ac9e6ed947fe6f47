// A later (or crashing) start for the session-bus tests, as a process of its own:
//   tunpak_session_bus_peer                register, exit with the role
//   tunpak_session_bus_peer hand-over PATH register; as Remote hand PATH over
//   tunpak_session_bus_peer crash          register; as Primary die without clean-up
#include "tests/platform/instance/SessionBusPeer.h"
#include "platform/instance/SessionBusInstance.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    SessionBusInstance instance;
    const SessionBusInstance::Role role = instance.registerOnBus();
    if (mode == "hand-over" && argc > 2 && role == SessionBusInstance::Role::Remote &&
        !instance.handOver(argv[2])) {
        return kPeerHandOverFailed;
    }
    if (mode == "crash" && role == SessionBusInstance::Role::Primary) {
        std::abort();
    }
    switch (role) {
    case SessionBusInstance::Role::Primary:
        return kPeerPrimary;
    case SessionBusInstance::Role::Remote:
        return kPeerRemote;
    case SessionBusInstance::Role::NoSessionBus:
        return kPeerNoSessionBus;
    case SessionBusInstance::Role::Unregistered:
        break;
    }
    return kPeerHandOverFailed;
}
