#include "core/rows/fast_rows.h"

#include <algorithm>
#include <cstdint>

#include "core/rows/plain_rows.h"
#include "core/rows/token_rows.h"
#include "core/rows/token_words.h"

namespace lakereport {

namespace {

// Rows read token by token at a time where the reading of plain rows took
// none: then it is not tried again for every row.
constexpr std::size_t kTokenRun = 32;
// Fewer rows on lines alike at once than this show lines that keep
// changing (the lines alike stop at the eighth line in a call that is not
// like the one in front, and lines that change among a few spellings pass
// a dozen or so): the next rows are then passed otherwise first.
constexpr std::size_t kFewAlike = 32;
// Rows passed 64 bytes at a time that are longer than this on average are
// passed row by row for a while (token by token, mostly by the classes of
// the row in front), which is quicker for long rows that are alike.
constexpr std::size_t kLongRow = 40;

// The rows read (kConvert), or passed, token by token (token_rows.h), built
// apart from the loops around them for each kind of lanes (inlined there,
// they are slower).
template <bool kConvert>
struct TokenRows {
  template <typename Lanes>
  static UsualRows run(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts) {
    if constexpr (kConvert) return token_rows::rows<Lanes, true>(p, limit, out, capacity, starts);
    else return token_rows::pass<Lanes>(p, limit, capacity, starts);
  }
};

// The rows passed on lines of their own while the lines are alike
// (token_rows::pass_lines), built apart as TokenRows is.
struct AlikeLines {
  template <typename Lanes>
  static UsualRows run(const char* p, const char* limit, std::size_t capacity, const char** starts) {
    return token_rows::pass_lines<Lanes, true>(p, limit, capacity, starts);
  }
};

// Rows of plain tokens are placed 64 bytes at a time and then converted
// (plain_rows.h); the row they stop at, or a run of rows where they take
// none, go token by token.
struct ReadRows {
  template <typename Lanes>
  static UsualRows run(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts) {
    UsualRows result;
    result.end = p;
    while (result.count < capacity) {
      const UsualRows plain = plain_rows::read_plain_rows<Lanes>(result.end, limit, out + result.count,
                                                                 capacity - result.count,
                                                                 starts ? starts + result.count : nullptr);
      result.count += plain.count;
      result.end = plain.end;
      if (result.count == capacity) break;
      const std::size_t most = plain.count != 0 ? 1 : std::min(kTokenRun, capacity - result.count);
      const UsualRows run = with_lanes<TokenRows<true>>(result.end, limit, out + result.count, most,
                                                        starts ? starts + result.count : nullptr);
      result.count += run.count;
      result.end = run.end;
      if (run.count < most) break;
    }
    return result;
  }
};

// As ReadRows, for rows that are only checked: lines alike first, then
// plain rows (where these came long, the next rows go token by token).
struct PassRows {
  template <typename Lanes>
  static UsualRows run(const char* p, const char* limit, std::size_t capacity, RowPassing& passing,
                       const char** starts) {
    UsualRows result;
    result.end = p;
    while (result.count < capacity) {
      // Lines alike first (their bytes in the ranges of the last), unless
      // few were lately.
      if (passing.try_lines()) {
        const UsualRows lines = with_lanes<AlikeLines>(result.end, limit, capacity - result.count,
                                                       starts ? starts + result.count : nullptr);
        result.count += lines.count;
        result.end = lines.end;
        if (result.count == capacity) break;
        if (lines.count < kFewAlike) passing.few_alike();
        else passing.many_alike();
      }
      std::size_t most = capacity - result.count;
      if (passing.try_plain()) {
        const UsualRows plain = plain_rows::pass_plain_rows<Lanes>(result.end, limit, capacity - result.count,
                                                                   starts ? starts + result.count : nullptr);
        if (plain.count != 0) {
          if (static_cast<std::size_t>(plain.end - result.end) > kLongRow * plain.count) passing.long_rows();
          result.count += plain.count;
          result.end = plain.end;
          if (result.count == capacity) break;
          most = 1;  // the row it stopped at
        }
      }
      const UsualRows run = with_lanes<TokenRows<false>>(result.end, limit, nullptr, most,
                                                         starts ? starts + result.count : nullptr);
      result.count += run.count;
      result.end = run.end;
      if (run.count < most) break;
    }
    return result;
  }
};

}  // namespace

UsualRows read_usual_rows(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts) {
  return with_lanes<ReadRows>(p, limit, out, capacity, starts);
}

UsualRows pass_usual_rows(const char* p, const char* limit, std::size_t capacity, RowPassing& passing,
                          const char** starts) {
  return with_lanes<PassRows>(p, limit, capacity, passing, starts);
}

}  // namespace lakereport
