/*
 * Generates random Layer III and Layer II streams from a seed and reports where our decoder and
 * mpg123 part ways on them. One Rng runs through the whole generation, so adding, removing or
 * reordering a draw can change everything drawn after it. A frame gets its header and structure
 * first, then its content, and is then fitted to its size: Layer III raises the bit rate or
 * redraws the content, Layer II clears high subbands at a fixed bit rate. Generation failures
 * travel in the error field, which differenceFromMpg123 checks before decoding.
 */
#include "tests/differential/RandomStreams.h"

#include "tests/differential/Layer2StreamWriter.h"
#include "tests/differential/Layer3Content.h"
#include "tests/differential/Layer3StreamWriter.h"
#include "tests/differential/StreamDecoding.h"

#include "decoder/Layer2Tables.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr double kMaxPassBandRms = 0.8;

const char* versionName(MpegVersion v) {
    return v == MpegVersion::Mpeg1 ? "MPEG-1" : (v == MpegVersion::Mpeg2 ? "MPEG-2" : "MPEG-2.5");
}

int randomMode(Rng& rng, bool mono) {
    if (mono)
        return 3;
    const int pick = rng.below(6);
    return pick < 3 ? 1 : (pick == 3 ? 0 : (pick == 4 ? 2 : 1)); // joint stereo most often
}

bool intensityOn(const MpegHeaderFields& h) {
    return h.mode == 1 && (h.modeExtension & 1);
}

std::string blockName(const Layer3Channel& c) {
    static constexpr const char* kNames[4] = {"long", "start", "short", "stop"};
    return std::string(kNames[c.block_type]) + (c.mixed_block_flag ? "+mixed" : "");
}

// Content of one granule of one channel.
void randomChannel(Rng& rng, Layer3Frame& f, int gr, int ch) {
    const MpegHeaderFields& h = f.header;
    const bool mpeg1 = h.version == MpegVersion::Mpeg1;
    Layer3Channel& c = f.granules[static_cast<std::size_t>(gr)][static_cast<std::size_t>(ch)];
    c.scalefac_scale = rng.below(2);
    c.subblock_gain = {rng.below(4), rng.below(4), rng.below(4)};
    c.preflag = mpeg1 && rng.chance(0.3);
    if (isIntensityRight(f, ch))
        c.scalefac_compress = rng.below(512);
    else
        c.scalefac_compress = rng.below(mpeg1 ? 16 : 512);
    // Three levels of density: 0 in one case of twenty, otherwise 0.05 or 0.05 + 0.495 = 0.545.
    // The call below adds 0 to 0.18, so the final value lies between 0 and 0.725.
    const double density = rng.chance(0.05) ? 0.0 : 0.05 + 0.55 * rng.chance(0.5) * 0.9;
    fillValues(rng, h, c, contentLineLimit(h), density + 0.02 * rng.below(10),
               rng.chance(0.5) ? 20 : 2000);
    if (ch == 1 && intensityOn(h)) {
        // The right channel stops early; above it lie the intensity positions.
        if (c.block_type != 2) {
            silenceFrom(c, longBandBoundaries(h)[rng.range(0, 16)]);
        } else {
            // Starting at -1 lets a window fall silent from its first band on. In a mixed block
            // the lower lines are long and the short windows begin at band 3, so 2 already
            // silences a whole window; with intensity stereo, mixed blocks occur here in MPEG-1
            // only.
            const int first = c.mixed_block_flag ? 2 : -1;
            const int last[3] = {rng.range(first, 11), rng.range(first, 11), rng.range(first, 11)};
            silenceShortWindows(h, c, last);
        }
        // Zero density or an early cut can leave the channel without a value, a case the generator
        // excludes for MPEG-1 intensity frames.
        if (mpeg1)
            keepOneValue(c);
    }
    // Comes after scalefac_compress, the block type and scfsi are settled, because these decide
    // which scale factors are coded and how many bits each one has.
    randomScaleFactors(rng, f, gr, ch);
    if (ch == 1 && mpeg1 && intensityOn(h)) {
        // MPEG-1 positions are 0..7 (7 the illegal one); a 4-bit scale factor could say more.
        for (int& v : c.sf.longBands)
            v = std::min(v, 7);
        for (auto& window : c.sf.shortBands) {
            for (int& v : window)
                v = std::min(v, 7);
        }
    }
    // The values must be final here: bigValues and count1Quads describe them, so a later change to
    // the values needs another codeValues call, as the thinning in randomLayer3Stream does.
    codeValues(rng, f, c);
    chooseGain(f, gr, ch, 300.0 + rng.below(2500));
}

Layer3Frame randomLayer3Frame(Rng& rng, MpegVersion version, int samplingIndex, bool mono) {
    Layer3Frame f;
    MpegHeaderFields& h = f.header;
    h.version = version;
    h.samplingIndex = samplingIndex;
    h.mode = randomMode(rng, mono);
    h.modeExtension = h.mode == 1 ? rng.below(4) : 0;
    h.crc = rng.chance(0.3);
    h.padding = rng.chance(0.3) ? 1 : 0;
    const bool mpeg1 = version == MpegVersion::Mpeg1;
    const int channels = channelCount(h);
    // The block types of both granules are drawn before any content, because the scfsi choice
    // below needs to see both.
    for (int gr = 0; gr < granuleCount(f); ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            Layer3Channel& c =
                f.granules[static_cast<std::size_t>(gr)][static_cast<std::size_t>(ch)];
            if (ch == 1 && h.mode == 1) {
                // Joint stereo codes both channels with the same blocks.
                c.block_type = f.granules[static_cast<std::size_t>(gr)][0].block_type;
                c.mixed_block_flag = f.granules[static_cast<std::size_t>(gr)][0].mixed_block_flag;
                continue;
            }
            // Picks 0 to 4 all give long blocks; start, short and stop get one pick of eight each.
            // The type does not depend on the granule before it, so a short block may directly
            // follow a long one.
            const int pick = rng.below(8);
            c.block_type = pick < 4 ? 0 : pick - 4;
            const bool mixedAllowed =
                mpeg1 || (version == MpegVersion::Mpeg2 && !(h.mode == 1 && (h.modeExtension & 1)));
            c.mixed_block_flag = c.block_type == 2 && mixedAllowed && rng.chance(0.3);
        }
    }
    // scfsi lets granule 1 reuse scale factors of granule 0 in four groups of long bands, one bit
    // each, hence 0..15. It stays 0 when either granule has short blocks.
    for (int ch = 0; ch < channels && mpeg1; ++ch) {
        const bool bothLong = f.granules[0][static_cast<std::size_t>(ch)].block_type != 2 &&
                              f.granules[1][static_cast<std::size_t>(ch)].block_type != 2;
        f.scfsi[static_cast<std::size_t>(ch)] = bothLong && rng.chance(0.5) ? rng.below(16) : 0;
    }
    for (int gr = 0; gr < granuleCount(f); ++gr) {
        for (int ch = 0; ch < channels; ++ch)
            randomChannel(rng, f, gr, ch);
    }
    return f;
}

std::string describeFrame(const Layer3Frame& f, int mainDataBegin) {
    std::ostringstream s;
    s << describe(f.header) << ", main_data_begin " << mainDataBegin;
    for (int gr = 0; gr < granuleCount(f); ++gr) {
        s << (gr == 0 ? "; blocks" : " |");
        for (int ch = 0; ch < channelCount(f.header); ++ch) {
            const Layer3Channel& c =
                f.granules[static_cast<std::size_t>(gr)][static_cast<std::size_t>(ch)];
            s << " " << blockName(c) << " (bv " << c.bigValues << ", c1 " << c.count1Quads
              << ", sfc " << c.scalefac_compress << ")";
        }
    }
    if (f.header.version == MpegVersion::Mpeg1)
        s << "; scfsi " << f.scfsi[0] << " " << f.scfsi[1];
    return s.str();
}

} // namespace

GeneratedStream randomLayer3Stream(std::uint64_t seed, int frames) {
    Rng rng(seed);
    GeneratedStream out;
    const MpegVersion version = static_cast<MpegVersion>(rng.below(3));
    const int samplingIndex = rng.below(3);
    const bool mono = rng.chance(0.25);
    const bool reservoir = rng.chance(0.7);
    Layer3StreamWriter writer(reservoir);
    for (int i = 0; i < frames; ++i) {
        Layer3Frame f = randomLayer3Frame(rng, version, samplingIndex, mono);
        int bitrate = rng.range(1, 14);
        // append refuses a frame that does not fit, so the bit rate climbs in steps of 3 up to
        // index 14: from 5 it tries 8, 11 and 14. Once there, each further attempt brings new
        // content. The counter covers both kinds of retry, and a failure at index 14 with more
        // than 40 behind it ends the stream with an error.
        for (int attempt = 0;; ++attempt) {
            f.header.bitrateIndex = bitrate;
            if (writer.append(f))
                break;
            if (bitrate < 14) {
                bitrate = std::min(14, bitrate + 3);
                continue;
            }
            if (attempt > 40) {
                out.error = "frame " + std::to_string(i) + ": " + writer.lastError();
                return out;
            }
            // Even the highest bit rate is too small: new, thinner content.
            f = randomLayer3Frame(rng, version, samplingIndex, mono);
            for (auto& granule : f.granules) {
                for (Layer3Channel& c : granule) {
                    // Odd lines are cleared outright and even ones about half the time, so roughly
                    // a quarter of the values stay in place.
                    for (std::size_t j = 0; j < 576; ++j) {
                        if (j % 2 == 1 || rng.chance(0.5))
                            c.values[j] = 0;
                    }
                }
            }
            // Clearing values has made the pair and quadruple counts stale, so each channel in use
            // is coded again; the gain chosen for the fuller content is kept.
            for (int gr = 0; gr < granuleCount(f); ++gr) {
                for (int ch = 0; ch < channelCount(f.header); ++ch)
                    codeValues(
                        rng, f,
                        f.granules[static_cast<std::size_t>(gr)][static_cast<std::size_t>(ch)]);
            }
        }
        out.frames.push_back(describeFrame(f, writer.mainDataBegins().back()));
    }
    out.bytes = writer.finish();
    out.summary = std::string("Layer III ") + versionName(version) + " sampling index " +
                  std::to_string(samplingIndex) + (mono ? " mono" : " two channels") +
                  (reservoir ? ", bit reservoir" : ", no bit reservoir");
    return out;
}

namespace {

Layer2Frame randomLayer2Frame(Rng& rng, const MpegHeaderFields& stream, bool mono) {
    Layer2Frame f;
    f.header = stream;
    f.header.mode = randomMode(rng, mono);
    f.header.modeExtension = f.header.mode == 1 ? rng.below(4) : 0;
    f.header.crc = rng.chance(0.3);
    f.header.padding = rng.chance(0.3) ? 1 : 0;
    // Dereferenced unchecked: the caller has picked a bit rate that has a table, and the mode
    // drawn above keeps the stream's channel count.
    const Layer2AllocationTable& table = *layer2TableFor(f.header);
    const int subbands = layer2Subbands(table);
    const int bound = layer2Bound(f.header, subbands);
    const int channels = channelCount(f.header);
    const double density = 0.2 + 0.1 * rng.below(8);
    const int top = rng.range(1, subbands);
    for (int sb = 0; sb < top; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            auto& allocation = f.allocation[static_cast<std::size_t>(sb)];
            // From the bound upward both channels share one allocation and one set of sample
            // codes, while scfsi and the scale factors remain separate. Channel 0 is handled
            // first, so its values are there to copy.
            if (ch == 1 && sb >= bound) {
                allocation[1] = allocation[0];
            } else if (rng.chance(density)) {
                const int width = layer2AllocationWidth(table, sb);
                do {
                    allocation[static_cast<std::size_t>(ch)] = rng.range(1, (1 << width) - 1);
                } while (layer2Class(table, sb, allocation[static_cast<std::size_t>(ch)]) == 0);
            }
            const int value = allocation[static_cast<std::size_t>(ch)];
            if (value == 0)
                continue;
            const int scfsi = rng.below(4);
            f.scfsi[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)] = scfsi;
            auto& sf = f.scaleFactors[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)];
            sf = {rng.range(12, 50), rng.range(12, 50), rng.range(12, 50)};
            // With {20, 30, 40} drawn, scfsi 1 gives {20, 20, 40}, 2 gives {20, 20, 20} and 3
            // gives {20, 30, 30}: parts that share a transmitted scale factor must hold equal
            // values.
            if (scfsi == 1)
                sf[1] = sf[0];
            if (scfsi == 2)
                sf[1] = sf[2] = sf[0];
            if (scfsi == 3)
                sf[2] = sf[1];
            const int cls = layer2Class(table, sb, value);
            const int levels = layer2Levels(cls);
            auto& samples = f.samples[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)];
            const auto& shared = f.samples[static_cast<std::size_t>(sb)][0];
            for (std::size_t j = 0; j < 36; ++j)
                samples[j] = ch == 1 && sb >= bound ? shared[j] : rng.below(levels);
        }
    }
    return f;
}

} // namespace

GeneratedStream randomLayer2Stream(std::uint64_t seed, int frames) {
    Rng rng(seed);
    GeneratedStream out;
    MpegHeaderFields stream;
    stream.layer = 2;
    stream.version = rng.chance(0.6) ? MpegVersion::Mpeg1 : MpegVersion::Mpeg2;
    stream.samplingIndex = rng.below(3);
    const bool mono = rng.chance(0.25);
    stream.mode = mono ? 3 : 0;
    // Layer II does not allow every bit rate with every channel count, so the index is redrawn
    // until an allocation table exists.
    do {
        stream.bitrateIndex = rng.range(1, 14);
    } while (layer2TableFor(stream) == nullptr);
    for (int i = 0; i < frames; ++i) {
        Layer2Frame f = randomLayer2Frame(rng, stream, mono);
        const Layer2AllocationTable& table = *layer2TableFor(f.header);
        // Bits left for the content after the 4 header bytes and the CRC word: a 417-byte frame
        // with CRC has 8 * (417 - 6) = 3288.
        const int available = 8 * (frameBytes(f.header) - 4 - (f.header.crc ? 2 : 0));
        // Too much for the bit rate: drop the highest allocated subbands until it fits.
        for (int sb = layer2Subbands(table) - 1; sb >= 0 && layer2ContentBits(f) > available;
             --sb) {
            f.allocation[static_cast<std::size_t>(sb)] = {0, 0};
        }
        std::string error;
        const std::vector<std::uint8_t> bytes = writeLayer2Frame(f, error);
        if (bytes.empty()) {
            out.error = "frame " + std::to_string(i) + ": " + error;
            return out;
        }
        out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
        out.frames.push_back(describe(f.header) + ", allocation table " + table.name);
    }
    out.summary = std::string("Layer II ") + versionName(stream.version) + " sampling index " +
                  std::to_string(stream.samplingIndex) + (mono ? " mono" : " two channels") +
                  ", bit-rate index " + std::to_string(stream.bitrateIndex);
    return out;
}

std::string differenceFromMpg123(const GeneratedStream& stream, std::uint64_t seed) {
    std::ostringstream s;
    s << "seed " << seed << ", " << stream.summary << ": ";
    if (!stream.error.empty())
        return s.str() + "not generated: " + stream.error;
    const OurDecoding ours = decodeWithOurDecoder(stream.bytes);
    if (!ours.error.empty())
        return s.str() + "our decoder refused the stream: " + ours.error;
    const std::vector<std::int16_t> reference = decodeBytesWithMpg123(stream.bytes);
    const FrameByFrame c = compareFrameByFrame(reference, ours);
    const int frames = static_cast<int>(stream.frames.size());
    // compareFrameByFrame measures differences only over the length both outputs have, so a
    // decoding that stops early has to be caught by these counts.
    const bool sameLength = ours.frames == frames && c.referenceFrames == frames;
    if (sameLength && c.whole.passBandRms <= kMaxPassBandRms && c.firstBadFrame < 0)
        return {};
    s << describe(c) << "; frames: ours " << ours.frames << ", mpg123 " << c.referenceFrames
      << ", written " << frames;
    if (ours.rejectedFrame >= 0)
        s << "; our decoder rejected frame " << ours.rejectedFrame << ": "
          << stream.frames[static_cast<std::size_t>(ours.rejectedFrame)];
    if (c.firstBadFrame >= 0) {
        s << "\n  first differing frame " << c.firstBadFrame << ": "
          << stream.frames[static_cast<std::size_t>(c.firstBadFrame)];
        // Layer III carries data from frame to frame through the bit reservoir and the overlap
        // between blocks, so the cause of a difference may lie one frame earlier.
        if (c.firstBadFrame > 0)
            s << "\n  frame before it: "
              << stream.frames[static_cast<std::size_t>(c.firstBadFrame - 1)];
    }
    return s.str();
}
