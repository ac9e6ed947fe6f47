#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Tracks for playback tests, made from the committed fixtures.
namespace testtracks {

std::string fixture(const char* name);
std::vector<std::uint8_t> readFile(const std::string& path);
// Writes `bytes` to a new file in the temporary folder and returns its path.
std::string writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes);
// The fixture `copies` times over, with `between` after every copy but the last.
std::string repeated(const char* fixtureName, int copies, const std::string& between = {});
// All PCM of a track, decoded through the track source the way the player decodes it.
std::vector<std::uint8_t> decodeAll(const std::string& path);

} // namespace testtracks
