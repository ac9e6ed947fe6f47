#pragma once

#include <string>
#include <vector>

// The genre names ID3v1 numbers (0..191, with Winamp's additions); null for any other number.
const char* id3v1GenreName(int number);

// Genre texts as ID3v2 and APE tags write them, resolved to names: "13" and "(13)" are "Pop",
// "(RX)" "Remix" and "(CR)" "Cover"; "(4)Eurodisco" is the refinement "Eurodisco"; "((text" is
// the text "(text". At most kMaxTextValues names.
std::vector<std::string> resolveGenres(const std::vector<std::string>& values);
