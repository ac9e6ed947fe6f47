/*
 * Checks both ends of the message that carries a path: the path's bytes followed by one zero byte,
 * at most kMaxHandOverBytes in all. The reader is fed a table of pieces, and its status after the
 * last piece is compared, with the path checked only for complete messages. The encoder answers
 * with an empty string when a path cannot be sent.
 */
#include "platform/instance/HandOverReader.h"

#include <gtest/gtest.h>

#include <vector>

using Status = HandOverReader::Status;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> pieces; // as the socket delivers them
    Status expected;
    std::string path; // when complete
};

// The explicit size keeps embedded and trailing zero bytes, which construction from a plain C
// string would cut off.
std::string bytes(const char* text, std::size_t size) {
    return std::string(text, size);
}

} // namespace

TEST(HandOverReader, AcceptsExactlyOneZeroTerminatedBoundedPath) {
    // One byte below the limit, leaving room for the terminator.
    const std::string longest(kMaxHandOverBytes - 1, 'a');
    const std::vector<Case> cases = {
        {"whole", {bytes("/x/a.mp3\0", 9)}, Status::Complete, "/x/a.mp3"},
        {"in pieces", {"/x/", "a.m", bytes("p3\0", 3)}, Status::Complete, "/x/a.mp3"},
        {"no terminator yet", {"/x/a.mp3"}, Status::Incomplete, ""},
        {"empty path", {bytes("\0", 1)}, Status::Complete, ""},
        {"longest", {longest, bytes("\0", 1)}, Status::Complete, longest},
        {"one too long", {longest + "b"}, Status::Malformed, ""},
        {"oversized in one piece",
         {std::string(3 * kMaxHandOverBytes, 'x')},
         Status::Malformed,
         ""},
        {"bytes after the terminator", {bytes("/a\0/b", 5)}, Status::Malformed, ""},
        {"a second message", {bytes("/a\0", 3), bytes("/b\0", 3)}, Status::Malformed, ""},
    };
    for (const Case& c : cases) {
        HandOverReader reader;
        Status status = Status::Incomplete;
        for (const std::string& piece : c.pieces) {
            status = reader.append(piece.data(), piece.size());
        }
        EXPECT_EQ(status, c.expected) << c.name;
        if (c.expected == Status::Complete) {
            EXPECT_EQ(reader.path(), c.path) << c.name;
        }
        // Holds for malformed input too: a piece of three times the limit must not be stored
        // whole.
        EXPECT_LE(reader.path().size(), kMaxHandOverBytes) << c.name;
    }
}

TEST(HandOverReader, EncodingRefusesWhatCannotBeCarried) {
    EXPECT_EQ(encodeHandOver("/p/x"), bytes("/p/x\0", 5));
    EXPECT_EQ(encodeHandOver(""), "");
    EXPECT_EQ(encodeHandOver(bytes("/a\0b", 4)), "");
    EXPECT_EQ(encodeHandOver(std::string(kMaxHandOverBytes, 'a')), "");
    EXPECT_EQ(encodeHandOver(std::string(kMaxHandOverBytes - 1, 'a')).size(), kMaxHandOverBytes);
}
