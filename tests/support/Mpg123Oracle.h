#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Debian's mpg123 as an independent decoder for the tests: signed 16-bit samples, interleaved,
// as `mpg123 -q -s` writes them. Empty when mpg123 is missing or gives nothing.
//
//   if (!haveMpg123()) GTEST_SKIP() << "mpg123 is not installed";
//   std::vector<std::int16_t> reference = decodeWithMpg123("a.mp3", Mpg123Gapless::Off);
enum class Mpg123Gapless { On, Off };

bool haveMpg123();
std::vector<std::int16_t> decodeWithMpg123(const std::string& path,
                                           Mpg123Gapless gapless = Mpg123Gapless::On);
