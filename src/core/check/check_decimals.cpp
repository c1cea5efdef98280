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
// Rows checked by the rules one after the other, none passed between,
// before the rest is left to the reading of many rows at once, which
// stores their reals in fewer steps. Two: the first two rows of a block set
// its direction, which comparing rows by their bytes needs.
constexpr int kMostConverted = 2;

// Reads the numbers of the row at `p` whose tokens lie at `t` as reading
// stores them; false when a token is not of a usual spelling, a real
// overflows or the level is negative.
bool scan(const char* p, const RowPlaces& t, Row& row) {
  const char* level = p + t.level;
  const char* volume = p + t.volume;
  const char* area = p + t.area;
  return token_words::read_level_at(level, row.level) && row.level >= 0 &&
         token_words::read_real_at(volume, row.volume) && token_words::read_real_at(area, row.area);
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
      if (have_previous_ && rules_.direction() != 0) {
        p = check_like_before<Lanes>(p, limit, end, lone, line, rows);
        if (p >= limit) break;
      }
      const ByteMasks m = Lanes::masks_of(p);
      const RowPlaces t = places_of(m.blank, m.cr);
      Row row;
      if (converted_ == kMostConverted || t.cr >= 64 || p + t.cr + 1 >= end || !scan(p, t, row)) {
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
      check_row(p, m, t, row, level_line);
      line = area_line + 1;
      ++rows;
      p = after_line_end(p + t.cr, end);
    }
    return p;
  }

  // The rules are told of the last row passed.
  void make_known() {
    if (have_previous_ && !known_) rules_.take(previous());
    known_ = true;
  }
  // The rows of the next view are compared with the rules' last row.
  void forget_previous() {
    make_known();
    have_previous_ = false;
  }

 private:
  // Checks `row`, at `p` with its classes `m` and its tokens at `t`, by the
  // rules.
  void check_row(const char* p, const ByteMasks& m, const RowPlaces& t, const Row& row, long line) {
    make_known();
    rules_.check(row, line, out_);
    ++converted_;
    before_.at = p;
    before_.masks = m;
    before_.places = t;
    before_.plain = Plain::kUnknown;
    before_.scanned = true;
    previous_ = row;
    have_previous_ = true;
  }

  // Checks the rows from `p` on, up to `limit`, that are of the classes of
  // the plain row in front, each directly behind the one before, ended by
  // CR LF, and whose bytes decide their warnings; where it stopped. Such a
  // row holds the bytes of the row in front wherever that holds no digit
  // (the exponents' digits included) up to its LF, and digits where that
  // holds them: its tokens lie at the same places with digits, points and
  // exponent letters at the same places, so each token orders as its first
  // byte that differs, and two tokens that differ are of the same scale.
  template <typename Lanes>
  const char* check_like_before(const char* p, const char* limit, const char* end, long lone, long& line,
                                std::size_t& rows) {
    const RowPlaces& t = before_.places;
    const char* before = before_.at;
    const unsigned length = t.cr + 2;  // the row and its CR LF
    if (length > 64 || p != before + length || before[t.cr + 1] != kLF) return p;
    const std::uint64_t digits = before_.masks.digit & bits_from_to(0, t.cr);
    std::uint64_t same = bits_from_to(0, length) & ~digits;
    const bool wide = length > 32;  // the bytes behind the first 32 are compared too
    if (!match<Lanes>(p, before, same, digits, wide).same || !plain_before()) return p;
    for (const token_rows::ExponentBytes& e : before_.exponents)
      if (e.mask != 0) same |= bits_from_to(e.at, e.at + static_cast<unsigned>(std::popcount(e.mask)) / 8);
    const auto level_crs = static_cast<long>(std::popcount(before_.masks.cr & bits_from_to(0, t.level)));
    const auto area_crs = static_cast<long>(std::popcount(before_.masks.cr & bits_from_to(0, t.area)));
    const bool rising = rules_.direction() > 0;
    const std::uint64_t level = bits_from_to(t.level, t.level_end);
    const std::uint64_t volume = bits_from_to(t.volume, t.volume_end);
    const std::uint64_t area = bits_from_to(t.area, t.area_end);
    // The first byte that differs in a token: 0 when none does.
    auto first = [](std::uint64_t bits) { return bits & (0 - bits); };
    // Rows up to the first that reaches line `lone`.
    const long step = area_crs + 1;  // the lines of a row
    const char* stop = std::min(limit, end - length + 1);
    if (lone != LONG_MAX) {
      const long most = std::max(0L, (lone - line) / step);
      if (most < (stop - p) / static_cast<long>(length) + 1) stop = p + most * static_cast<long>(length);
    }
    const bool apart_volume = before_.apart[0], apart_area = before_.apart[1];
    long at = line;  // the line of the row at `p`
    // The findings go out a run of rows with the same moves at a time.
    long alike = 0;  // the rows of the run, up to the one at `p`
    bool volume_moves = false, area_moves = false;
    auto pass_on = [&] {
      if (alike > 0 && (area_crs > level_crs || volume_moves || area_moves))
        out_.rows_alike(at - alike * step + level_crs, alike, step, area_crs - level_crs, rising, volume_moves,
                        area_moves);
      alike = 0;
    };
    for (; p < stop; before = p, p += length, at += step) {
      const ByteMatch c = match<Lanes>(p, before, same, digits, wide);
      const std::uint64_t along = rising ? c.greater : ~c.greater;
      if (!c.same || (first(c.differ & level) & along) == 0) break;
      const bool moved_volume = (first(c.differ & volume) & ~along) != 0;
      const bool moved_area = (first(c.differ & area) & ~along) != 0;
      if ((moved_volume && !apart_volume) || (moved_area && !apart_area)) break;
      if (moved_volume != volume_moves || moved_area != area_moves) {
        pass_on();
        volume_moves = moved_volume;
        area_moves = moved_area;
      }
      ++alike;
    }
    pass_on();
    rows += static_cast<std::size_t>((at - line) / step);
    line = at;
    if (before != before_.at) {
      before_.at = before;
      before_.scanned = false;
      known_ = false;
      converted_ = 0;
    }
    return p;
  }

  // The bytes of a row against those of the row in front.
  struct ByteMatch {
    bool same;  // equal at `same`, digits at `digits`
    std::uint64_t differ;
    std::uint64_t greater;
  };
  template <typename Lanes>
  static ByteMatch match(const char* p, const char* before, std::uint64_t same, std::uint64_t digits, bool wide) {
    const Compared low = Lanes::compare(p, before);
    const Compared high = wide ? Lanes::compare(p + 32, before + 32) : Compared{~0U, 0, 0};
    const std::uint64_t differ = ~(low.equal | std::uint64_t{high.equal} << 32);
    const std::uint64_t digit = low.digit | std::uint64_t{high.digit} << 32;
    return {((differ & same) | (digits & ~digit)) == 0, differ, low.greater | std::uint64_t{high.greater} << 32};
  }

  // The numbers of the row in front, scanned when they are needed.
  const Row& previous() {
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
        // Two tokens of at most 11 digits that differ stay apart when stored.
        before_.apart[0] = std::popcount(m.digit & bits_from_to(t.volume, t.volume_end)) <= 11;
        before_.apart[1] = std::popcount(m.digit & bits_from_to(t.area, t.area_end)) <= 11;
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
    bool apart[2] = {};                      // its volume and area have at most 11 digits, when plain
    bool scanned = false;                    // previous_ holds its numbers
  };

  BlockRules& rules_;
  RowFindings& out_;
  Before before_;
  Row previous_;
  bool have_previous_ = false;
  bool known_ = true;  // the rules know the row in front
  int converted_ = 0;  // rows checked by the rules since the last passed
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

void RowFindings::rows_alike(long line, long rows, long step, long spread, bool rising, bool volume, bool area) {
  for (long i = 0; i < rows; ++i, line += step) {
    if (spread > 0) this->spread(line, line + spread);
    BlockRules::warn_against(rising, volume, area, line, *this);
  }
}

std::size_t check_decimal_rows(TextReader& file, const LineIndex& lines, BlockRules& rules, RowFindings& out) {
  return with_lanes<CheckRows>(file, lines, rules, out);
}

}  // namespace lakereport
