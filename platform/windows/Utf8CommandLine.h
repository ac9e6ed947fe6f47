#pragma once

#include <string>
#include <vector>

// The program's command line as UTF-8 arguments, the program's name first. Windows passes main()
// its arguments in the ANSI code page, which cannot hold every file name; this reads the UTF-16
// command line instead (split by CommandLineToArgvW).
std::vector<std::string> utf8CommandLine();
