#pragma once

// Differential checks for readers that give rows while they read: the same
// file is decoded once the plain way and once as the conversion pulls it,
// and the two must agree. Any disagreement aborts, which the fuzzer reports.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "formats/image_reader.h"
#include "raster/raster.h"
#include "support/error.h"
#include "support/messages.h"

namespace tolvane::fuzz {

// Pulls every row from a reader and keeps a copy of each as it was given;
// rows must come once each, top to bottom.
class RowCheck {
 public:
  void Pull(ImageReader& reader) {
    while (const std::optional<int> y = reader.NextRow()) {
      if (*y != static_cast<int>(rows_.size())) std::abort();
      const auto row = reader.Working().Row(*y);
      rows_.emplace_back(row.begin(), row.end());
    }
  }

  // Every row given, as the finished raster holds it, unless the reader
  // said the rows were not the image's (rowsGiven 0).
  void RequireFinalRows(const Raster& raster, int rowsGiven) const {
    if (rowsGiven == 0) return;
    if (rowsGiven != raster.Height() || rows_.size() != static_cast<std::size_t>(rowsGiven))
      std::abort();
    for (int y = 0; y < raster.Height(); ++y) {
      const auto row = raster.Row(y);
      if (!std::equal(row.begin(), row.end(), rows_[static_cast<std::size_t>(y)].begin()))
        std::abort();
    }
  }

 private:
  std::vector<std::vector<std::uint8_t>> rows_;
};

struct Outcome {
  std::optional<Raster> raster;
  std::string failure;
};

template <typename Decode>
Outcome Attempt(Decode decode) {
  try {
    return {decode(), {}};
  } catch (const Error& error) {
    return {std::nullopt, error.what()};
  }
}

inline bool SamePixels(const Raster& a, const Raster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    const auto ra = a.Row(y);
    const auto rb = b.Row(y);
    if (!std::equal(ra.begin(), ra.end(), rb.begin(), rb.end())) return false;
  }
  return true;
}

// The two decodes give the same pixels, or fail alike. A reader that gives
// rows may make its store before it meets a fault that the plain decode
// meets first, so a failure to make the store matches any failure.
inline void RequireSame(const Outcome& plain, const Outcome& reported) {
  if (plain.raster && reported.raster) {
    if (!SamePixels(*plain.raster, *reported.raster)) std::abort();
    return;
  }
  if (plain.raster || reported.raster) std::abort();
  const bool store = plain.failure == messages::kSystemResourcesLow ||
                     reported.failure == messages::kSystemResourcesLow;
  if (plain.failure != reported.failure && !store) std::abort();
}

}  // namespace tolvane::fuzz
