#pragma once

#include <string>
#include <vector>

// A tool's command line as UTF-8, in argc/argv form. On Windows it is read from the UTF-16
// command line (main()'s own argv is in the ANSI code page, which cannot name every file);
// elsewhere it is main()'s argv as it came.
class ToolArguments {
  public:
    ToolArguments(int argc, char** argv);
    ToolArguments(const ToolArguments&) = delete;
    ToolArguments& operator=(const ToolArguments&) = delete;

    int count() const { return static_cast<int>(values.size()) - 1; }
    // Null-terminated, like main()'s argv; valid while this object lives.
    char** argv() { return values.data(); }

  private:
    std::vector<std::string> strings;
    std::vector<char*> values;
};
