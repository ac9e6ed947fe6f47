/*
 * Merges what several tags say about one track into a single record. fillFrom only fills gaps, so
 * the order of the calls decides which tag wins: start from the strongest and pass weaker ones
 * after it. The remaining functions build text from the merged lists.
 */
#include "source/tags/TrackTags.h"

bool TrackTags::empty() const {
    return title.empty() && artists.empty() && album.empty() && albumArtists.empty() &&
           trackNumber == 0 && discNumber == 0 && date.empty() && genres.empty() &&
           comment.empty() && lengthMs == 0 && cover.bytes.empty();
}

void TrackTags::fillFrom(const TrackTags& other) {
    const auto fill = [](auto& mine, const auto& theirs) {
        if (mine.empty()) {
            mine = theirs;
        }
    };
    fill(title, other.title);
    fill(artists, other.artists);
    fill(album, other.album);
    fill(albumArtists, other.albumArtists);
    fill(date, other.date);
    fill(genres, other.genres);
    fill(comment, other.comment);
    // Number and count move as a pair: 3 of 0 here stays 3 of 0 even if `other` says 5 of 12.
    if (trackNumber == 0) {
        trackNumber = other.trackNumber;
        trackCount = other.trackCount;
    }
    if (discNumber == 0) {
        discNumber = other.discNumber;
        discCount = other.discCount;
    }
    if (lengthMs == 0) {
        lengthMs = other.lengthMs;
    }
    if (cover.bytes.empty()) {
        cover = other.cover;
    }
    // The bits add up even when no field was taken from `other`.
    kinds |= other.kinds;
    if (id3v2Version == 0) {
        id3v2Version = other.id3v2Version;
    }
}

std::string joinValues(const std::vector<std::string>& values) {
    std::string joined;
    for (const std::string& value : values) {
        // Tests the text built so far, so leading empty values get no separator.
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += value;
    }
    return joined;
}

std::string artistAndTitle(const TrackTags& tags) {
    if (tags.artists.empty() || tags.title.empty()) {
        return {};
    }
    return joinValues(tags.artists) + " \u2013 " + tags.title;
}
