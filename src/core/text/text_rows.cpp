// The text reader's rows read straight from its buffer (fast_rows.h).
#include <array>

#include "core/rows/fast_rows.h"
#include "core/rows/row_observer.h"
#include "core/text/textfile.h"

namespace lakereport {

namespace {

// Rows are read straight from the buffer while this many bytes are there.
constexpr std::size_t kRowBytes = 4096;

}  // namespace

template <typename Read>
std::size_t TextReader::read_buffered_rows(std::size_t capacity, std::uint64_t* starts, Read read) {
  if (result_ != kOk || capacity == 0) return 0;
  if (buffer_.size() < kRowBytes) fill(kRowBytes);
  char* const mark = buffer_.end_mark();
  *mark = 'x';  // the end mark: no blank, no digit
  std::array<const char*, 256> places;
  if (starts) capacity = std::min(capacity, places.size());
  const UsualRows rows = read(buffer_.position(), mark, capacity, starts ? places.data() : nullptr);
  *mark = 0;
  if (starts) {
    const std::uint64_t base = offset();  // the file offset of the position
    for (std::size_t i = 0; i < rows.count; ++i)
      starts[i] = base + static_cast<std::uint64_t>(places[i] - buffer_.position());
  }
  buffer_.move_to(rows.end);
  return rows.count;
}

std::size_t TextReader::read_usual_rows(Row* out, std::size_t capacity, std::uint64_t* starts) {
  return read_buffered_rows(capacity, starts, [&](const char* p, const char* limit, std::size_t n, const char** at) {
    return lakereport::read_usual_rows(p, limit, out, n, at);
  });
}

std::size_t TextReader::pass_usual_rows(std::size_t capacity, std::uint64_t* starts) {
  return read_buffered_rows(capacity, starts, [&](const char* p, const char* limit, std::size_t n, const char** at) {
    return lakereport::pass_usual_rows(p, limit, n, passing_, at);
  });
}

std::size_t TextReader::pass_usual_rows(std::size_t capacity, const char** starts) {
  return read_buffered_rows(capacity, nullptr, [&](const char* p, const char* limit, std::size_t n, const char**) {
    return lakereport::pass_usual_rows(p, limit, n, passing_, starts);
  });
}

}  // namespace lakereport
