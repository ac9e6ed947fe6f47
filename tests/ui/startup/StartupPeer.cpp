// A later start of the player, up to its decision, as a process of its own:
//   tunpak_startup_peer OWN_PATH   decide with one audio device; exit with the decision
#include "tests/ui/startup/StartupPeer.h"
#include "tests/support/FakeWaveOut.h"
#include "ui/AppStartup.h"

int main(int argc, char** argv) {
    FakeWaveOut device;
    AppStartup startup;
    switch (startup.decide(device, std::vector<std::string>{argc > 1 ? argv[1] : ""})) {
    case AppStartup::Decision::HandedOver:
        return kPeerHandedOver;
    case AppStartup::Decision::Run:
        return kPeerRun;
    case AppStartup::Decision::NoDevice:
        return kPeerNoDevice;
    }
    return kPeerNoDevice;
}
