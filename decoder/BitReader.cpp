/*
 * Skips by moving the byte pointer, then loads the one byte in which the skip ends.
 */
#include "decoder/BitReader.h"

void skipBits(BitReader& r, int n) {
    if (r.held < n) {
        const int missing = n - r.held;
        const std::int64_t room = r.end - r.next;
        // Holding 3 bits with n = 20, 17 are missing: two bytes are passed, the third gives up 1.
        const int wholeBytes = missing / 8;
        if (wholeBytes < room) {
            r.next += wholeBytes;
            r.buffer = *r.next++;
        } else {
            r.next = r.end; // past the readable bytes everything reads as zero
            r.buffer = 0;
        }
        r.held = 8;
        n = missing % 8;
    }
    r.held -= n;
    r.buffer = bitreader_detail::lowBits(r.buffer, r.held);
}
