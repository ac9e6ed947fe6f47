#pragma once

#include <string>
#include <vector>

// Starting another program and making a temporary file: what tunpak-pack needs of the system to
// have objcopy work on a copy of the player.

enum class RunResult {
    Ok,       // it ran and exited with status 0
    NotFound, // it could not be started (not installed, not on the PATH)
    Failed,   // it ran and failed; `error` says how
};

// Runs `arguments`[0], looked up on the PATH, with the rest as its arguments (no shell between:
// they reach it unchanged), and waits for it.
RunResult runProgram(const std::vector<std::string>& arguments, std::string& error);

// Creates a new empty file in the system's temporary folder and returns its path (UTF-8); empty,
// with a reason in `error`, when it cannot.
std::string makeTemporaryFile(std::string& error);
