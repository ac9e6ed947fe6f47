#pragma once

#include <string>
#include <vector>

// What a path given to the player stands for: a folder stands for its MP3 files (names ending in
// ".mp3" in any case, regular files, not looking into subfolders) in name order, byte by byte;
// anything else for itself, left for the play list to judge.
//
//   tracksAt("/m/album")  ->  {"/m/album/01.mp3", "/m/album/02 b.MP3"}
//   tracksAt("/m/a.mp3")  ->  {"/m/a.mp3"}
std::vector<std::string> tracksAt(const std::string& path);
