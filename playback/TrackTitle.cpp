/*
 * Returns a view into the caller's path, empty when it ends in a separator.
 */
#include "playback/TrackTitle.h"

std::string_view trackTitle(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}
