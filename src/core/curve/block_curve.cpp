#include "core/curve/block_curve.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <stdexcept>
#include <string_view>

#include "core/base/text_bytes.h"
#include "core/curve/layout_extremes.h"
#include "core/curve/row_extremes.h"
#include "core/numbers/number_tokens.h"
#include "core/rows/lanes.h"
#include "core/rows/token_words.h"

namespace lakereport {

namespace {

CurvePoint point_of(const Row& row, std::uint64_t place) {
  return {place, row.level, row.volume.to_double(), row.area.to_double()};
}

// The bytes of a row kept to be converted later: its tokens lie in the
// first 64, and the 16 behind are read with them.
using RowBytes = std::array<char, 80>;

void keep(RowBytes& bytes, const char* row) { std::memcpy(bytes.data(), row, bytes.size()); }

// The row whose tokens lie at `at` to `end` of `p`, read as the fast row
// path reads its tokens (token_words.h), or else by the grammar, as the
// step-by-step reading does.
Row converted(const char* p, const unsigned (&at)[3], const unsigned (&end)[3]) {
  Row row;
  const char* level = p + at[0];
  const char* volume = p + at[1];
  const char* area = p + at[2];
  if (token_words::read_level_at(level, row.level) && token_words::read_real_at(volume, row.volume) &&
      token_words::read_real_at(area, row.area))
    return row;
  auto token = [&](unsigned t) { return std::string_view(p + at[t], end[t] - at[t]); };
  if (!parse_integer_token(token(0), row.level) || store_real_token(token(1), row.volume) != RealTokenResult::kStored ||
      store_real_token(token(2), row.area) != RealTokenResult::kStored)
    throw std::logic_error("a row taken by its bytes that does not read");
  return row;
}

// The row at `p` (its first byte above 32) whose tokens do not lie as a
// run's may: its tokens found by their blanks.
Row converted(const char* p) {
  unsigned at[3], end[3];
  unsigned i = 0;
  for (unsigned t = 0; t < 3; ++t) {
    while (is_blank(p[i])) ++i;
    at[t] = i;
    while (!is_blank(p[i])) ++i;
    end[t] = i;
  }
  return converted(p, at, end);
}

}  // namespace

// The rows taken by their bytes into the last bucket since it began, or
// since the rows in front of them there, all with their tokens alike
// (LayoutExtremes): their first and last rows and, for each extreme, the
// first row with the extreme value, each with its place and bytes.
struct BlockCurve::Run {
  bool open = false;
  bool begins_bucket = false;
  LayoutExtremes extremes;
  std::uint64_t first_place = 0;
  std::uint64_t rows = 0;
  std::uint64_t place[kExtremes] = {};
  RowBytes first{};
  RowBytes last{};
  RowBytes extreme[kExtremes] = {};

  // Starts a run with the row at `row`, the block's row `place_of_first`,
  // where its tokens are of a kind that a run takes.
  bool begin(const char* row, std::uint64_t place_of_first, bool bucket) {
    if (!extremes.begin(row)) return false;
    open = true;
    begins_bucket = bucket;
    first_place = place_of_first;
    rows = 1;
    keep(first, row);
    last = first;
    std::fill(std::begin(place), std::end(place), first_place);
    std::fill(std::begin(extreme), std::end(extreme), first);
    return true;
  }

  // Takes the next rows at `starts`, up to `n`, while their tokens lie as
  // the run's; gives how many.
  std::size_t take(const char* const* starts, std::size_t n) {
    LayoutExtremes::Found found;
    const std::size_t taken = extremes.take(starts, n, found);
    if (taken == 0) return 0;
    for (std::size_t e = 0; e < kExtremes; ++e) {
      if (found[e] == LayoutExtremes::kEarlier) continue;
      place[e] = first_place + rows + found[e];
      keep(extreme[e], starts[found[e]]);
    }
    keep(last, starts[taken - 1]);
    rows += taken;
    return taken;
  }

  // The rows kept, as a bucket of their own; each converted once.
  Bucket bucket() const {
    std::array<CurvePoint, kExtremes + 2> made;
    std::size_t made_count = 0;
    const LayoutExtremes::Places& at = extremes.places();
    auto point = [&](const RowBytes& bytes, std::uint64_t place_of) {
      for (std::size_t i = 0; i < made_count; ++i)
        if (made[i].row == place_of) return made[i];
      return made[made_count++] = point_of(converted(bytes.data(), at.at, at.end), place_of);
    };
    Bucket b;
    b.first = point(first, first_place);
    b.last = point(last, first_place + rows - 1);
    for (std::size_t e = 0; e < kExtremes; ++e) b.extreme[e] = point(extreme[e], place[e]);
    return b;
  }
};

BlockCurve::BlockCurve(std::size_t most_buckets)
    : most_(std::max<std::size_t>(2, most_buckets + most_buckets % 2)), run_(std::make_unique<Run>()) {}

BlockCurve::~BlockCurve() = default;

void BlockCurve::absorb(Bucket& into, const Bucket& next) {
  into.last = next.last;
  for (std::size_t e = 0; e < kExtremes; ++e) {
    const CurvePoint& mine = into.extreme[e];
    const CurvePoint& theirs = next.extreme[e];
    bool better = false;
    switch (e) {
      case kLevelMin: better = theirs.level < mine.level; break;
      case kLevelMax: better = theirs.level > mine.level; break;
      case kVolumeMin: better = theirs.volume < mine.volume; break;
      case kVolumeMax: better = theirs.volume > mine.volume; break;
      case kAreaMin: better = theirs.area < mine.area; break;
      default: better = theirs.area > mine.area; break;
    }
    if (better) into.extreme[e] = theirs;
  }
}

void BlockCurve::merge_pairs() {
  const std::size_t half = buckets_.size() / 2;
  for (std::size_t i = 0; i < half; ++i) {
    Bucket merged = buckets_[2 * i];
    absorb(merged, buckets_[2 * i + 1]);
    buckets_[i] = merged;
  }
  buckets_.resize(half);
  width_ *= 2;
}

BlockCurve::Bucket BlockCurve::bucket_of(const Row* rows, std::size_t n, std::uint64_t place) {
  // The places of the extremes are found first; only the rows found are
  // made points.
  std::size_t at[kExtremes];
  find_extremes(rows, n, at);
  Bucket b;
  b.first = point_of(rows[0], place);
  b.last = point_of(rows[n - 1], place + n - 1);
  for (std::size_t e = 0; e < kExtremes; ++e) b.extreme[e] = point_of(rows[at[e]], place + at[e]);
  return b;
}

void BlockCurve::take_run(Bucket& last) const {
  if (!run_->open) return;
  const Bucket part = run_->bucket();
  if (run_->begins_bucket)
    last = part;
  else
    absorb(last, part);
}

void BlockCurve::close_run() {
  if (!run_->open) return;
  take_run(buckets_.back());
  run_->open = false;
}

template <typename Visit>
void BlockCurve::visit_buckets(Visit visit) const {
  if (buckets_.empty()) return;
  for (std::size_t i = 0; i + 1 < buckets_.size(); ++i) visit(buckets_[i]);
  Bucket last = buckets_.back();
  take_run(last);
  visit(last);
}

bool BlockCurve::takes_bytes() {
  if (row_lanes() == RowLanes::kNone) return false;
  if (converted_batches_ == 0) return true;
  --converted_batches_;
  return false;
}

void BlockCurve::observe_bytes(const char* const* starts, std::size_t count) {
  if (buckets_.capacity() < most_) buckets_.reserve(most_);
  std::size_t breaks = 0;  // runs ended by a row whose tokens lie otherwise
  const std::size_t most_breaks = std::max(kMostBreaks, count / kRowsABreak);
  std::size_t i = 0;
  while (i < count) {
    if (buckets_.empty() || in_last_ == width_) {
      close_run();
      // Buckets fill one after the other, so all are full when they run out.
      if (buckets_.size() == most_) merge_pairs();
      buckets_.emplace_back();  // the run's, once it closes
      in_last_ = 0;
    }
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(count - i, width_ - in_last_));
    std::size_t n = 0;
    bool broken = false;  // a run that the next row's tokens end
    if (run_->open) {
      n = run_->take(starts + i, room);
      broken = n == 0;
    }
    if (n == 0) {
      close_run();
      if (broken && ++breaks > most_breaks) {
        // Rows whose tokens keep changing how they lie: the rest converted.
        if (in_last_ == 0) {
          buckets_.pop_back();
          in_last_ = width_;
        }
        convert_rows(starts + i, count - i);
        break;
      }
      if (run_->begin(starts[i], seen_, in_last_ == 0)) {
        n = 1 + run_->take(starts + i + 1, room - 1);
      } else {
        // A row that no run takes: converted, and a bucket it begins is
        // made by `observe`.
        if (in_last_ == 0) {
          buckets_.pop_back();
          in_last_ = width_;
        }
        convert_rows(starts + i, 1);
        ++i;
        continue;
      }
    }
    in_last_ += n;
    seen_ += n;
    i += n;
  }
  // Rows whose tokens keep changing how they lie are quicker converted by
  // the reader: the next batches are.
  if (breaks > most_breaks) converted_batches_ = kConvertedBatches;
}

void BlockCurve::convert_rows(const char* const* starts, std::size_t count) {
  std::array<Row, 64> rows;
  for (std::size_t i = 0; i < count;) {
    const std::size_t n = std::min(rows.size(), count - i);
    for (std::size_t k = 0; k < n; ++k) rows[k] = converted(starts[i + k]);
    observe(rows.data(), n);
    i += n;
  }
}

void BlockCurve::observe(const Row* rows, std::size_t count) {
  close_run();
  if (buckets_.capacity() < most_) buckets_.reserve(most_);
  std::size_t i = 0;
  while (i < count) {
    const bool start = buckets_.empty() || in_last_ == width_;
    // Buckets fill one after the other, so all are full when they run out.
    if (start && buckets_.size() == most_) merge_pairs();
    const std::uint64_t room = start ? width_ : width_ - in_last_;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - i, room));
    const Bucket part = bucket_of(rows + i, n, seen_);
    if (start) {
      buckets_.push_back(part);
      in_last_ = n;
    } else {
      absorb(buckets_.back(), part);
      in_last_ += n;
    }
    seen_ += n;
    i += n;
  }
}

std::vector<CurvePoint> BlockCurve::points() const {
  std::vector<CurvePoint> out;
  out.reserve(buckets_.size() * 4);
  visit_buckets([&](const Bucket& b) {
    CurvePoint kept[kExtremes + 2];
    kept[0] = b.first;
    std::copy(std::begin(b.extreme), std::end(b.extreme), kept + 1);
    kept[kExtremes + 1] = b.last;
    std::sort(std::begin(kept), std::end(kept), [](const CurvePoint& x, const CurvePoint& y) { return x.row < y.row; });
    for (const CurvePoint& p : kept)
      if (out.empty() || out.back().row != p.row) out.push_back(p);
  });
  return out;
}

std::optional<CurveExtent> BlockCurve::extent() const {
  std::optional<CurveExtent> e;
  visit_buckets([&](const Bucket& b) {
    if (!e)
      e = CurveExtent{b.extreme[kLevelMin].level,   b.extreme[kLevelMax].level, b.extreme[kVolumeMin].volume,
                      b.extreme[kVolumeMax].volume, b.extreme[kAreaMin].area,   b.extreme[kAreaMax].area};
    e->level_min = std::min(e->level_min, b.extreme[kLevelMin].level);
    e->level_max = std::max(e->level_max, b.extreme[kLevelMax].level);
    e->volume_min = std::min(e->volume_min, b.extreme[kVolumeMin].volume);
    e->volume_max = std::max(e->volume_max, b.extreme[kVolumeMax].volume);
    e->area_min = std::min(e->area_min, b.extreme[kAreaMin].area);
    e->area_max = std::max(e->area_max, b.extreme[kAreaMax].area);
  });
  return e;
}

}  // namespace lakereport
