#pragma once

#include <string>

// What the About dialog's link button may hand to the desktop (GTK's URI launcher, or
// ShellExecuteW "open" on Windows): web and mail links only, so that a file's text cannot make
// the desktop open or run a local program. A link starting "www." is taken as a web address.
// `link` is UTF-8; the result is the link to open, or empty when it must not be opened.
//
//   safeWebLink("www.tunpak.example") == "http://www.tunpak.example"
//   safeWebLink("file:///usr/bin/xterm") == ""
//   safeWebLink("C:\\Windows\\notepad.exe") == ""
std::string safeWebLink(const std::string& link);
