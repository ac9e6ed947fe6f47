#include "ui/DisplayOpening.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An X display of our own in front of the run's X server: it resets the first `resets`
// connections as soon as they are accepted (as a busy Xvfb now and then does) and relays every
// later one to the real server.
class ResettingDisplay {
  public:
    explicit ResettingDisplay(int resetCount) : resets(resetCount) {
        for (number = 400; number < 500; ++number) {
            listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const Address address = abstractAddress(number);
            if (bind(listener, address.get(), address.length) == 0 && listen(listener, 8) == 0) {
                return;
            }
            close(listener);
            listener = -1;
        }
    }
    ~ResettingDisplay() {
        for (const Relay& relay : relays) {
            close(relay.client);
            close(relay.server);
        }
        if (listener >= 0) {
            close(listener);
        }
    }
    bool listening() const { return listener >= 0; }
    std::string name() const { return ":" + std::to_string(number); }
    int accepted() const { return acceptedCount; }

    // Serves connections until the process `child` ends; its exit status, or -1 when it had to
    // be killed after 20 s.
    int serveUntilExit(pid_t child, int realDisplay) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return -1;
            }
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            for (const Relay& relay : relays) {
                fds.push_back({relay.client, POLLIN, 0});
                fds.push_back({relay.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            const std::size_t polled = relays.size();
            if (fds[0].revents & POLLIN) {
                acceptOne(realDisplay);
            }
            for (std::size_t i = 0; i < polled; ++i) {
                if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP)) {
                    pass(relays[i].client, relays[i].server);
                }
                if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP)) {
                    pass(relays[i].server, relays[i].client);
                }
            }
        }
    }

  private:
    struct Relay {
        int client;
        int server;
    };

    // The abstract socket Xlib tries first for display `display`; its length counts the name
    // only, as Xlib's does.
    struct Address {
        sockaddr_un un{};
        socklen_t length = 0;
        const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&un); }
    };
    static Address abstractAddress(int display) {
        Address address;
        address.un.sun_family = AF_UNIX;
        const int n = std::snprintf(address.un.sun_path + 1, sizeof address.un.sun_path - 1,
                                    "/tmp/.X11-unix/X%d", display);
        address.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(n));
        return address;
    }

    void acceptOne(int realDisplay) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        if (acceptedCount++ < resets) {
            close(client);
            return;
        }
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const Address address = abstractAddress(realDisplay);
        if (connect(server, address.get(), address.length) != 0) {
            close(server);
            close(client);
            return;
        }
        relays.push_back({client, server});
    }

    // One read's worth from one side to the other; an end on one side is shut down on the other.
    static void pass(int from, int to) {
        char buffer[65536];
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0) {
            shutdown(to, SHUT_WR);
            return;
        }
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = write(to, buffer + sent, std::size_t(got - sent));
            if (n <= 0) {
                return;
            }
            sent += n;
        }
    }

    int resets;
    int number = 0;
    int listener = -1;
    int acceptedCount = 0;
    std::vector<Relay> relays;
};

// The run's X server's display number, from DISPLAY (":60" or ":60.0"); -1 without one.
int realDisplayNumber() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':') {
        return -1;
    }
    return std::atoi(display + 1);
}

struct ResetCase {
    const char* what;
    int resets;
    bool opens;
};

// GTK starts on a display that resets the first connections as long as it lets one through
// within about a second; one that keeps resetting them is given up on, not waited for forever.
TEST(DisplayOpening, ADisplayThatResetsConnectionsIsTriedAgainForAWhile) {
    const int real = realDisplayNumber();
    if (real < 0) {
        GTEST_SKIP() << "no X server in DISPLAY (./test starts an Xvfb for the run)";
    }
    const ResetCase cases[] = {
        {"the first connection reset", 1, true},
        {"three connections reset", 3, true},
        {"every connection reset", 1000, false},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResettingDisplay display(c.resets);
        ASSERT_TRUE(display.listening());
        const std::string name = display.name();
        // GTK once per process: the attempt runs in a child of its own.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("DISPLAY", name.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("GDK_BACKEND", "x11", 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            _exit(openDisplayWithRetry(nullptr, nullptr) ? 0 : 1);
        }
        EXPECT_EQ(display.serveUntilExit(child, real), c.opens ? 0 : 1);
        if (c.opens) {
            EXPECT_EQ(display.accepted(), c.resets + 1);
        } else {
            EXPECT_GT(display.accepted(), 10);
        }
    }
}

// Nothing named, nothing to wait for.
TEST(DisplayOpening, NoDisplayNamedFailsWithoutRetrying) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        _exit(openDisplayWithRetry(nullptr, nullptr) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
