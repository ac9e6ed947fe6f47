#include "ui/core/WebLink.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* link;
    const char* target; // empty: nothing is opened
};

// Web and mail links are opened as they stand (trimmed, "www." made a web address); anything a
// desktop could take for a local program, a file or a script is not.
constexpr Case kCases[] = {
    {"http://tunpak.example/", "http://tunpak.example/"},
    {"https://www.debian.org/", "https://www.debian.org/"},
    {"HTTP://example.org/a?b#c", "HTTP://example.org/a?b#c"},
    {"https://example.org/caf%C3%A9", "https://example.org/caf%C3%A9"},
    {"  https://tunpak.example/x \r\n", "https://tunpak.example/x"},
    {"www.tunpak.example", "http://www.tunpak.example"},
    {"WWW.tunpak.example/a", "http://WWW.tunpak.example/a"},
    {"www.", "http://www."}, // a host, though not a useful one; the desktop decides
    {"mailto:someone@tunpak.example", "mailto:someone@tunpak.example"},
    {"", ""},
    {"   ", ""},
    {"mailto:", ""},
    {"http://", ""},
    {"http:///etc/passwd", ""},
    {"https://?q", ""},
    {"http://\\\\server\\share", ""},
    {"file:///usr/bin/xterm", ""},
    {"file:///C:/Windows/notepad.exe", ""},
    {"/usr/bin/xterm", ""},
    {"C:\\Windows\\notepad.exe", ""},
    {"\\\\server\\share\\run.exe", ""},
    {"xterm", ""},
    {"notepad.exe", ""},
    {"not a link", ""},
    {"javascript:alert(1)", ""},
    {"shell:startup", ""},
    {"https://example.org/ notepad.exe", ""},
    {"http://tunpak.example/a b", ""},
    {"http://tunpak.example/\n/x", ""},
    {"http://tunpak.example/\x7f", ""},
    {"http://tunpak.example/%zz", ""},
    {"http://tunpak.example/%4", ""},
    {"http://tunpak.example/100%", ""},
};

TEST(WebLink, OnlyWebAndMailLinksAreOpened) {
    for (const Case& c : kCases) {
        EXPECT_EQ(safeWebLink(c.link), c.target) << c.link;
    }
}

} // namespace
