#pragma once

#include "source/WrappedFileWriter.h"

#include <string>
#include <vector>

// What tunpak-pack checks before it writes anything: that the MP3 passes the player's own proof,
// that the skin pictures are bitmaps the player reads at the sizes it draws, and that the texts
// fit what the player shows and the link is one it opens. Each check returns the refusal, one
// line naming the file, what is wrong and what to do, or empty when the input will play.
//
//   refuseMp3("notes.txt") == "notes.txt cannot be played: no frame sync before the end of the
//                              MP3 data; give an MPEG audio file (Layer II or III)"

// The player's proof of the stream in `path` (a plain MP3; a wrapped player file is refused).
std::string refuseMp3(const std::string& path);

enum class SkinPicture { Background, ControlSheet };
// The picture read from `path` (its bytes in `bytes`) as the player reads it: a BMP file whose
// bitmap decodes, the background 256 x 128, the control sheet at least as large as the layout
// reads. A PNG, JPEG or GIF picture is converted to such a BMP file first, where the build can
// (`bytes` then holds it; a note in `notes` says when transparent pixels became white).
std::string takeSkinPicture(const std::string& path, std::vector<unsigned char>& bytes,
                            SkinPicture role, std::vector<std::string>& notes);

// Texts longer than the player shows are refused, or with `cutTexts` cut to fit (a note says
// so in `notes`); a link the player would not open is refused.
std::string refuseTexts(WrappedFileContents& contents, bool cutTexts,
                        std::vector<std::string>& notes);
