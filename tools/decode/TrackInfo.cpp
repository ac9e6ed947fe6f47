/*
 * Formats what an opened track's stream and tags hold as `key=value` lines. describeTrack() fills
 * a fixed block of stream properties and appends describeTags(), which leaves out the fields the
 * tags do not give. Tag text has its control characters blanked on the way, so one field stays on
 * one line.
 */
#include "tools/decode/TrackInfo.h"

#include <cstdio>

namespace {

// syncKind is tested first, as ID can only choose between 1 and 2.
const char* versionName(const FrameHeader& h) {
    if (h.syncKind == 2) {
        return "2.5";
    }
    return h.ID == 1 ? "1" : "2";
}

// A tag's text on one line: line breaks and other control characters become spaces.
std::string oneLine(std::string text) {
    for (char& c : text) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, pass
        // as less than 0x20 and be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

// A count of 0 is taken as not given: 3 and 12 make 3/12, 3 and 0 make 3.
std::string position(int number, int count) {
    return count > 0 ? std::to_string(number) + "/" + std::to_string(count)
                     : std::to_string(number);
}

const char* modeName(int mode) {
    static const char* const names[4] = {"stereo", "joint_stereo", "dual_channel",
                                         "single_channel"};
    return names[mode & 3];
}

} // namespace

std::string bitrateText(const TrackSource& source) {
    if (source.stream().headerSaysVariableRate()) {
        return "VBR";
    }
    return std::to_string(std::uint32_t(source.stream().bitrate()) / 1000);
}

std::string describeTrack(const TrackSource& source, bool wrapped) {
    char text[1024];
    const FrameHeader& h = source.stream().header();
    // Stays at none without a Xing header, which keeps that case apart from a header whose flags
    // are 0.
    char xingFlags[16] = "none";
    if (source.stream().xing()) {
        std::snprintf(xingFlags, sizeof xingFlags, "%u", unsigned(source.stream().xing()->flags));
    }
    // VBRI is asked first and so wins if both headers are there; the null test must come before
    // constantRate is read.
    const char* vbrHeader = source.stream().vbri()                 ? "vbri"
                            : !source.stream().xing()              ? "none"
                            : source.stream().xing()->constantRate ? "info"
                                                                   : "xing";
    // The arguments must keep the order and types of the format: varargs are not converted to fit
    // it, hence the casts. The string from bitrateText() is a temporary that lives until the call
    // ends.
    std::snprintf(text, sizeof text,
                  "wrapped=%d\n"
                  "region_offset=%u\n"
                  "region_length=%u\n"
                  "layer=%d\n"
                  "version=%s\n"
                  "mode=%s\n"
                  "sample_rate=%u\n"
                  "bitrate=%d\n"
                  "bitrate_text=%s\n"
                  "frame_length=%d\n"
                  "frame_duration_ms=%.3f\n"
                  "frame_count=%d\n"
                  "samples=%llu\n"
                  "length=%s\n"
                  "duration_seconds=%.3f\n"
                  "vbr_header=%s\n"
                  "xing_flags=%s\n"
                  "encoder_delay=%d\n"
                  "encoder_padding=%d\n"
                  "audio_offset=%lld\n",
                  wrapped ? 1 : 0, unsigned(source.trackFile().regionOffset()),
                  unsigned(source.trackFile().regionLength()), layerNumber(h.layer), versionName(h),
                  modeName(h.mode), unsigned(source.stream().sampleRate()),
                  int(source.stream().bitrate()), bitrateText(source).c_str(),
                  int(source.stream().frameLength()), double(source.stream().frameDurationMs()),
                  int(source.stream().frameCount()),
                  (unsigned long long)source.stream().totalSamples(),
                  source.stream().exactLength() ? "exact" : "estimated",
                  double(source.stream().durationSeconds()), vbrHeader, xingFlags,
                  int(source.stream().encoderDelay()), int(source.stream().encoderPadding()),
                  source.stream().audioStart());
    return text + describeTags(source.tags());
}

std::string describeTags(const TrackTags& tags) {
    std::string lines;
    // Leaving out empty values here lets the calls below pass an empty string for a field that is
    // missing.
    const auto line = [&lines](const char* key, const std::string& value) {
        if (!value.empty()) {
            lines += std::string(key) + "=" + oneLine(value) + "\n";
        }
    };
    line("title", tags.title);
    line("artist", joinValues(tags.artists));
    line("album", tags.album);
    line("album_artist", joinValues(tags.albumArtists));
    // Without a track number the line is left out, even when a count is known.
    line("track", tags.trackNumber > 0 ? position(tags.trackNumber, tags.trackCount) : "");
    line("disc", tags.discNumber > 0 ? position(tags.discNumber, tags.discCount) : "");
    line("date", tags.date);
    line("genre", joinValues(tags.genres));
    if (!tags.cover.bytes.empty()) {
        line("cover", tags.cover.mimeType + " " + std::to_string(tags.cover.bytes.size()));
    }
    return lines;
}
