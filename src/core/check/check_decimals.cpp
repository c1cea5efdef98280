#include "core/check/check_decimals.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/check/check_scan.h"
#include "core/rows/lanes.h"
#include "core/rows/token_rows.h"
#include "core/rows/token_words.h"

namespace lakereport {

namespace {

using token_rows::bits_from_to;

// Rows are checked in the bytes that the reader shows this many at a time.
constexpr std::size_t kView = 4096;
// The 64 bytes classified from where a row's reading begins lie in front
// of the end of a view, unless the file ends there.
constexpr std::size_t kRowReach = 64;
// Rows converted one after the other, none passed between, before the
// rest is left to the reading of many rows at once, which stores their
// reals in fewer steps.
constexpr int kMostConverted = 8;

// A real as it is written: (-1)^negative * m * 10^scale, m of at most 19 digits.
struct Decimal {
  std::uint64_t m = 0;
  long scale = 0;
  bool negative = false;
};

// -1, 0 or 1 as `a` is below, equal to or above `b`, both at least 0.
int compare(const Decimal& a, const Decimal& b) {
  if (a.m == 0 || b.m == 0) return (a.m != 0) - (b.m != 0);
  if (a.scale == b.scale) return (a.m > b.m) - (a.m < b.m);
  // The one of the greater scale, brought to the other's a digit at a
  // time, until it is above the other's m.
  const bool a_up = a.scale > b.scale;
  const Decimal& up = a_up ? a : b;
  const Decimal& other = a_up ? b : a;
  std::uint64_t scaled = up.m;
  for (long i = up.scale - other.scale; i > 0; --i) {
    if (scaled > other.m / 10) return a_up ? 1 : -1;
    scaled *= 10;
  }
  const int order = (scaled > other.m) - (scaled < other.m);
  return a_up ? order : -order;
}

// The numbers of a row of usual tokens as written.
struct WrittenRow {
  std::int32_t level = 0;
  Decimal volume, area;
};

// The real token at `p` as written, when read_real_at stores it.
bool scan_real(const char* p, Decimal& d) {
  if (!token_words::scan_real_at(p, d.negative, d.m, d.scale)) return false;
  Real48 unused;
  return token_words::always_stored(d.m, d.scale) || token_words::store_real(d.negative, d.m, d.scale, unused);
}

// Scans the numbers of the row at `p` whose tokens lie at `t`; false when
// a token is not of a usual spelling or the level is negative.
bool scan(const char* p, const RowPlaces& t, WrittenRow& row) {
  const char* q = p + t.level;
  return token_words::read_level_at(q, row.level) && row.level >= 0 && scan_real(p + t.volume, row.volume) &&
         scan_real(p + t.area, row.area);
}

// The row as the rules take it: its reals stored as reading stores them.
Row stored(const WrittenRow& w) {
  Row row;
  row.level = w.level;
  token_words::store_real(w.volume.negative, w.volume.m, w.volume.scale, row.volume);
  token_words::store_real(w.area.negative, w.area.m, w.area.scale, row.area);
  return row;
}

// Whether `row` needs no warning behind `before` in the block's direction
// (`rising` or falling), as their decimals show.
bool needs_no_warning(const WrittenRow& row, const WrittenRow& before, bool rising) {
  const int along = rising ? 1 : -1;
  auto not_negative = [](const Decimal& d) { return !d.negative || d.m == 0; };
  auto keeps = [&](const Decimal& now, const Decimal& then) {
    return not_negative(now) && not_negative(then) && compare(now, then) * along >= 0;
  };
  return (row.level > before.level) == rising && row.level != before.level && keeps(row.volume, before.volume) &&
         keeps(row.area, before.area);
}

// The same, for rows of the same plain classes and exponent bytes (see
// DecimalRows): their tokens lie at the same places with digits, points and
// exponent letters at the same places, so each token orders as its first
// byte that differs.
template <typename Lanes>
bool needs_no_warning_by_bytes(const char* row, const char* before, const RowPlaces& t, bool rising) {
  const Compared low = Lanes::compare(row, before);
  const Compared high = Lanes::compare(row + 32, before + 32);
  const std::uint64_t differ = ~(low.equal | std::uint64_t{high.equal} << 32);
  const std::uint64_t greater = low.greater | std::uint64_t{high.greater} << 32;
  // The first byte that differs in a token: 0 when none does.
  auto first = [&](unsigned from, unsigned to) {
    const std::uint64_t bits = differ & bits_from_to(from, to);
    return bits & (0 - bits);
  };
  const std::uint64_t along = rising ? greater : ~greater;
  const std::uint64_t level = first(t.level, t.level_end);
  const std::uint64_t others = first(t.volume, t.volume_end) | first(t.area, t.area_end);
  return (level & along) != 0 && (others & ~along) == 0;
}

// The checking of the rows of one view, from `p` on, up to `limit`; the
// line of `p` is `line`.
class DecimalRows {
 public:
  DecimalRows(BlockRules& rules, RowFindings& out) : rules_(rules), out_(out) {}

  // Checks the rows that begin from `p` up to `limit`, whose bytes up to
  // the one behind their CR lie in front of `end`; where it stopped.
  // `stopped` says whether a row it does not take stopped it (rather than
  // the limit). A row that reaches line `lone` (one ending in LF alone) or
  // a line behind it is one it does not take.
  template <typename Lanes>
  const char* check(const char* p, const char* limit, const char* end, long lone, long& line, std::size_t& rows,
                    bool& stopped) {
    while (p < limit) {
      const ByteMasks m = Lanes::masks_of(p);
      // A row of the classes of a plain row in front, with the same
      // exponent bytes, is as good: its tokens lie at the same places.
      const bool same = have_previous_ && token_rows::same_classes(m, before_.masks, before_.places.cr) &&
                        plain_before() && before_.exponents[0].in(p) && before_.exponents[1].in(p);
      const RowPlaces t = same ? before_.places : places_of(m.blank, m.cr);
      WrittenRow row;
      if (converted_ == kMostConverted || t.cr >= 64 || p + t.cr + 1 >= end || (!same && !scan(p, t, row))) {
        stopped = true;
        break;
      }
      const long level_line = line + std::popcount(m.cr & bits_from_to(0, t.level));
      const long area_line = line + std::popcount(m.cr & bits_from_to(0, t.area));
      if (area_line >= lone) {
        stopped = true;
        break;
      }
      if (area_line > level_line) out_.spread(level_line, area_line);
      check_row<Lanes>(p, t, same, row, level_line);
      if (!same) {
        before_.masks = m;
        before_.plain = Plain::kUnknown;
      }
      line = area_line + 1;
      ++rows;
      p = after_line_end(p + t.cr, end);
    }
    return p;
  }

  // The rules are told of the last row passed.
  void make_known() {
    if (have_previous_ && !known_) rules_.take(stored(previous()));
    known_ = true;
  }
  // The rows of the next view are compared with the rules' last row.
  void forget_previous() {
    make_known();
    have_previous_ = false;
  }

 private:
  // `row`, at `p` with its tokens at `t`, holds its numbers unless it is of
  // the same classes as the row in front (`same`).
  template <typename Lanes>
  void check_row(const char* p, const RowPlaces& t, bool same, WrittenRow& row, long line) {
    const bool rising = rules_.direction() > 0;
    const bool passes = have_previous_ && rules_.direction() != 0 &&
                        (same ? needs_no_warning_by_bytes<Lanes>(p, before_.at, t, rising)
                              : needs_no_warning(row, previous(), rising));
    bool scanned = !same;
    if (passes) {
      known_ = false;
      converted_ = 0;
    } else {
      make_known();
      if (!scanned) scanned = scan(p, t, row);
      rules_.check(stored(row), line, out_);
      ++converted_;
    }
    before_.at = p;
    before_.places = t;
    before_.scanned = scanned;
    previous_ = row;
    have_previous_ = true;
  }

  // The numbers of the row in front, scanned when they are needed.
  const WrittenRow& previous() {
    if (!before_.scanned) before_.scanned = scan(before_.at, before_.places, previous_);
    return previous_;
  }

  // Whether the tokens of the row in front are plain: of the usual
  // spellings by their classes alone, without a sign in front. Found out
  // once a row of the same classes follows it.
  bool plain_before() {
    using namespace token_rows;
    if (before_.plain == Plain::kUnknown) {
      const ByteMasks& m = before_.masks;
      const RowPlaces& t = before_.places;
      const char* const w = before_.at;
      const bool yes = plain_level(m, t.level, t.level_end) && plain_real(m, w, t.volume, t.volume_end) &&
                       plain_real(m, w, t.area, t.area_end) && ((m.sign >> t.volume) & 1) == 0 &&
                       ((m.sign >> t.area) & 1) == 0;
      before_.plain = yes ? Plain::kYes : Plain::kNo;
      if (yes) {
        before_.exponents[0] = exponent_bytes(m, w, t.volume, t.volume_end);
        before_.exponents[1] = exponent_bytes(m, w, t.area, t.area_end);
      }
    }
    return before_.plain == Plain::kYes;
  }

  enum class Plain { kUnknown, kNo, kYes };
  // The bytes of the row in front: where it lies, its classes (those up to
  // its CR: a row of the same classes keeps them) and token places.
  struct Before {
    const char* at = nullptr;
    ByteMasks masks;
    RowPlaces places{};
    Plain plain = Plain::kUnknown;
    token_rows::ExponentBytes exponents[2];  // of its volume and area, when plain
    bool scanned = false;                    // previous_ holds its numbers
  };

  BlockRules& rules_;
  RowFindings& out_;
  Before before_;
  WrittenRow previous_;
  bool have_previous_ = false;
  bool known_ = true;  // the rules know the row in front
  int converted_ = 0;  // rows converted since the last passed
};

// The rows from the reading position, a view of the reader's bytes at a
// time.
struct CheckRows {
  template <typename Lanes>
  static std::size_t run(TextReader& file, const LineIndex& lines, BlockRules& rules, RowFindings& out) {
    long line = line_of(file, lines, file.offset());
    DecimalRows decimals(rules, out);
    std::size_t rows = 0;
    for (;;) {
      const std::string_view view = file.peek(kView);
      const char* const begin = view.data();
      const char* const end = begin + view.size();
      const bool more = view.size() == kView;  // the file goes on behind the view
      // The lines ending in LF alone are known as far as the file is read.
      const std::vector<long>& bare = lines.bare_line_feeds();
      const auto lone = std::lower_bound(bare.begin(), bare.end(), line);
      bool stopped = false;
      const char* const p = decimals.check<Lanes>(begin, more ? end - kRowReach : end, end,
                                                  lone != bare.end() ? *lone : LONG_MAX, line, rows, stopped);
      decimals.forget_previous();
      file.consume(static_cast<std::size_t>(p - begin));
      if (stopped || !more || p == begin) return rows;
    }
  }
};

}  // namespace

std::size_t check_decimal_rows(TextReader& file, const LineIndex& lines, BlockRules& rules, RowFindings& out) {
  return with_lanes<CheckRows>(file, lines, rules, out);
}

}  // namespace lakereport
