#pragma once

#include "source/TrackFile.h"
#include "source/tags/TagInput.h"

#include <algorithm>

// The open track's MP3 region as the tag readers see it: offsets from the region's start,
// nothing read beyond its end.
class RegionTagInput final : public TagInput {
  public:
    explicit RegionTagInput(TrackFile& trackFile) : file(trackFile) {}

    std::uint64_t size() const override { return file.regionLength(); }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
        if (offset >= size()) {
            return 0;
        }
        return file.readAt((long long)file.regionOffset() + (long long)offset, out,
                           std::size_t(std::min<std::uint64_t>(count, size() - offset)));
    }

  private:
    TrackFile& file;
};
