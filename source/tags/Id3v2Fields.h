#pragma once

#include "source/tags/TrackTags.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What one ID3v2 tag's frames say, frame by frame: text frames, comments and pictures of
// ID3v2.2 (three-letter ids), 2.3 and 2.4. The first frame of a kind wins, except that a front
// cover replaces another picture, a comment without description one with, and TDRC's date
// TYER's.
class Id3v2Fields {
  public:
    enum class Kind { None, Text, Comment, Picture };
    explicit Id3v2Fields(int tagVersion) : version(tagVersion) {}

    // What the frame `id` is to this reader (None: stepped over unread).
    Kind kindOf(std::string_view id) const;
    // A frame's body, compression, encryption and unsynchronisation already dealt with.
    void take(std::string_view id, std::span<const std::uint8_t> body);
    // The fields found, into `tags`.
    void finish(TrackTags& tags);

  private:
    void takeText(std::string_view id, std::span<const std::uint8_t> body);
    void takeComment(std::span<const std::uint8_t> body);
    void takePicture(std::span<const std::uint8_t> body);

    int version;
    TrackTags found;
    std::string year;          // TYER / TYE
    std::string recordingTime; // TDRC
    bool frontCover = false;
    bool commentDescribed = false; // the comment kept has a description
};

// The picture's MIME type: the declared one made canonical ("image/jpg" and "JPG" are
// "image/jpeg"), else what its first bytes say, else "application/octet-stream".
std::string pictureMimeType(std::string_view declared, std::span<const std::uint8_t> bytes);
