#include "core/text/textfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/text_bytes.h"
#include "core/rows/fast_rows.h"
#include "core/rows/row_observer.h"

namespace lakereport {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;
constexpr std::size_t kLineBytes = 64;  // a cache line
// Rows are read straight from the buffer while this many bytes are there.
constexpr std::size_t kRowBytes = 4096;
// Bytes read at a time to count lines in front of the buffer.
constexpr std::size_t kScratchSize = std::size_t{1} << 16;
static_assert(kFastRowSlack <= kLineBytes);
// A row passed by its bytes lies in front of the end of the buffered bytes.
static_assert(kShapedRowBytes <= kFastRowSlack);

// Where the byte at `offset` of the file goes in a buffer.
std::size_t place_of(std::uint64_t offset) { return static_cast<std::size_t>(offset % kLineBytes); }

}  // namespace

void TextReader::FreeBytes::operator()(char* p) const { std::free(p); }

TextReader::Bytes TextReader::new_buffer(std::size_t capacity) {
  const std::size_t size = (capacity + kLineBytes + kLineBytes - 1) / kLineBytes * kLineBytes;
  void* memory = std::aligned_alloc(kLineBytes, size);
  if (memory == nullptr) throw std::bad_alloc();
  std::memset(memory, 0, size);
  return Bytes(static_cast<char*>(memory));
}

TextReader::TextReader() : buffer_(new_buffer(kBufferSize)), capacity_(kBufferSize) {}
TextReader::~TextReader() = default;
TextReader::TextReader(TextReader&&) noexcept = default;
TextReader& TextReader::operator=(TextReader&&) noexcept = default;

bool TextReader::open(const DataFolder& folder, const std::string& name) {
  std::unique_ptr<ByteSource> source;
  name_ = name;
  const int code = folder.open(name, source);
  if (code != kOk) {
    fail(code);
    failure_has_line_ = false;
    return false;
  }
  open(std::move(source), name);
  return true;
}

void TextReader::open(std::unique_ptr<ByteSource> source, std::string name) {
  source_ = std::move(source);
  name_ = std::move(name);
  seek(0);
}

void TextReader::seek(std::uint64_t offset) {
  digesting_ = false;
  begin_ = end_ = valid_begin_ = place_of(offset);
  file_end_ = offset;
  source_done_ = false;
  source_errno_ = 0;
  result_ = kOk;
}

bool TextReader::unread_to(std::uint64_t offset) {
  const std::uint64_t buffered_from = file_end_ - (end_ - valid_begin_);
  if (offset < buffered_from || offset > this->offset()) return false;
  begin_ = end_ - static_cast<std::size_t>(file_end_ - offset);
  return true;
}

void TextReader::fail(int code) {
  if (result_ != kOk) return;
  result_ = code;
  failure_offset_ = offset();
  failure_has_line_ = true;
}

FilePlace TextReader::failure_place() {
  return {name_, failure_has_line_ ? line_at(failure_offset_) : 0};
}

// Reads as many bytes as fit behind the buffered ones: a Ctrl-Z and
// everything behind it are not kept. At the end of the source, at a Ctrl-Z
// and on a failure (kept until a step needs the bytes) the source is done.
bool TextReader::refill() {
  if (source_done_ || !source_) return false;
  settle_digest();  // the bytes in front of the position go
  const std::size_t unread = end_ - begin_;
  const std::size_t place = place_of(file_end_ - unread);
  if (place + unread + kLineBytes > capacity_) {
    grow_buffer(2 * capacity_);  // a full buffer has no room to read into
  } else if (begin_ != place) {
    std::memmove(buffer_.get() + place, buffer_.get() + begin_, unread);
    begin_ = place;
    end_ = place + unread;
  }
  valid_begin_ = begin_;
  char* const dst = buffer_.get() + end_;
  const long got = source_->read_at(dst, capacity_ - end_, file_end_);
  std::size_t fresh = 0;
  if (got <= 0) {
    if (got < 0) source_errno_ = static_cast<int>(-got);
    source_done_ = true;
  } else {
    fresh = static_cast<std::size_t>(got);
    if (const void* z = std::memchr(dst, kCtrlZ, fresh)) {
      // Ctrl-Z ends the file: nothing behind it is ever read.
      fresh = static_cast<std::size_t>(static_cast<const char*>(z) - dst);
      source_done_ = true;
    }
  }
  end_ += fresh;
  file_end_ += fresh;
  std::memset(buffer_.get() + end_, 0, kFastRowSlack);  // what an end mark has behind it
  return fresh > 0;
}

void TextReader::grow_buffer(std::size_t capacity) {
  const std::size_t unread = end_ - begin_;
  const std::size_t place = place_of(file_end_ - unread);
  Bytes bigger = new_buffer(capacity);
  std::memcpy(bigger.get() + place, buffer_.get() + begin_, unread);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
  begin_ = valid_begin_ = place;
  end_ = place + unread;
}

bool TextReader::fill(std::size_t want) {
  while (end_ - begin_ < want && refill()) {
  }
  return end_ - begin_ >= want;
}

void TextReader::met_end() {
  if (source_errno_ == 0) return;
  fail(result_from_errno(source_errno_));
  source_errno_ = 0;
}

bool TextReader::has_byte() {
  if (begin_ < end_ || refill()) return true;
  met_end();
  return false;
}

std::string_view TextReader::peek(std::size_t n) {
  fill(n);
  return {buffer_.get() + begin_, std::min(n, end_ - begin_)};
}

void TextReader::consume_line_end() {
  ++begin_;  // the CR
  if (has_byte() && buffer_[begin_] == kLF) ++begin_;
}

std::string TextReader::read_line(std::size_t max_len) {
  std::string text;
  while (has_byte()) {
    const char* p = buffer_.get() + begin_;
    const std::size_t n = end_ - begin_;
    const void* cr = std::memchr(p, kCR, n);
    const std::size_t len = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    if (text.size() < max_len) text.append(p, std::min(len, max_len - text.size()));
    begin_ += len;
    if (cr) {
      consume_line_end();
      break;
    }
  }
  return text;
}

void TextReader::skip_line() {
  while (has_byte()) {
    const char* p = buffer_.get() + begin_;
    if (const void* cr = std::memchr(p, kCR, end_ - begin_)) {
      begin_ += static_cast<std::size_t>(static_cast<const char*>(cr) - p);
      consume_line_end();
      return;
    }
    begin_ = end_;
  }
}

bool TextReader::at_end() { return !has_byte(); }

bool TextReader::skip_to_marker() {
  // begin_ is always at the start of a line here. Markers begin with '*', so
  // the search jumps from one '*' to the next and looks only there whether a
  // line starts with "****".
  for (;;) {
    if (!has_byte()) return false;
    const char* buf = buffer_.get();
    std::size_t scan = begin_;
    bool restart = false;
    while (const void* hit = std::memchr(buf + scan, '*', end_ - scan)) {
      const auto q = static_cast<std::size_t>(static_cast<const char*>(hit) - buf);
      // A LF at begin_ is an ordinary byte of the line that starts there.
      if (!starts_line(buf + begin_, buf + q)) {
        scan = q + 1;
        continue;
      }
      begin_ = q;
      const bool marker = fill(4) && std::memcmp(buffer_.get() + begin_, "****", 4) == 0;
      skip_line();
      if (marker) return true;
      restart = true;  // a line that starts with fewer than four asterisks
      break;
    }
    if (restart) continue;
    // No line in the buffer starts with "****": go on from the last line start.
    const void* cr = memrchr(buf + begin_, kCR, end_ - begin_);
    if (!cr) {
      skip_line();  // holds no '*', so it is no marker
      continue;
    }
    begin_ = static_cast<std::size_t>(static_cast<const char*>(cr) - buf);
    consume_line_end();
  }
}

bool TextReader::skip_blanks_slowly() {
  while (has_byte()) {
    const char* buf = buffer_.get();
    while (begin_ < end_ && is_blank(buf[begin_])) ++begin_;
    if (begin_ < end_) return false;
  }
  return true;
}

std::string_view TextReader::read_token(std::size_t max_len) {
  fill(max_len);
  const char* p = buffer_.get() + begin_;
  const std::size_t limit = std::min(max_len, end_ - begin_);
  std::size_t len = 0;
  while (len < limit && !is_blank(p[len])) ++len;
  begin_ += len;
  // A token that runs to the last byte read needs the byte behind it.
  if (len == limit && len < max_len) met_end();
  return {p, len};
}

std::int32_t TextReader::read_integer() {
  if (skip_blanks()) return 0;
  std::int32_t value = 0;
  if (!parse_integer_token(read_token(kIntegerTokenMax), value)) {
    fail(kInvalidNumericInput);
    return 0;
  }
  return value;
}

Real48 TextReader::read_real() {
  if (skip_blanks()) return Real48();
  const std::uint64_t token_offset = offset();
  Real48 stored;
  switch (store_real_token(read_token(kRealTokenMax), stored)) {
    case RealTokenResult::kStored: return stored;
    case RealTokenResult::kInvalid: fail(kInvalidNumericInput); return Real48();
    case RealTokenResult::kOverflow: break;
  }
  throw RaisedError("Floating point overflow", {name_, line_at(token_offset)});
}

template <typename Read>
std::size_t TextReader::read_buffered_rows(std::size_t capacity, std::uint64_t* starts, Read read) {
  if (result_ != kOk || capacity == 0) return 0;
  if (end_ - begin_ < kRowBytes) fill(kRowBytes);
  char* const buf = buffer_.get();
  buf[end_] = 'x';  // the end mark: no blank, no digit
  std::array<const char*, 256> places;
  if (starts) capacity = std::min(capacity, places.size());
  if (!shapes_) shapes_ = std::make_unique<RowShapes>();
  const UsualRows rows = read(buf + begin_, buf + end_, capacity, starts ? places.data() : nullptr);
  buf[end_] = 0;
  if (starts) {
    const std::uint64_t base = offset() - begin_;  // the file offset of buf[0]
    for (std::size_t i = 0; i < rows.count; ++i) starts[i] = base + static_cast<std::uint64_t>(places[i] - buf);
  }
  begin_ = static_cast<std::size_t>(rows.end - buf);
  return rows.count;
}

std::size_t TextReader::read_usual_rows(Row* out, std::size_t capacity, std::uint64_t* starts) {
  return read_buffered_rows(capacity, starts, [&](const char* p, const char* limit, std::size_t n, const char** at) {
    return lakereport::read_usual_rows(p, limit, out, n, at, shapes_.get());
  });
}

std::size_t TextReader::pass_usual_rows(std::size_t capacity, std::uint64_t* starts) {
  return read_buffered_rows(capacity, starts, [&](const char* p, const char* limit, std::size_t n, const char** at) {
    return lakereport::pass_usual_rows(p, limit, n, *shapes_, at);
  });
}

std::size_t TextReader::pass_rows_of_one_shape(std::size_t capacity, const char** starts, RowShape& shape) {
  return read_buffered_rows(capacity, nullptr, [&](const char* p, const char* limit, std::size_t n, const char**) {
    return lakereport::pass_rows_of_one_shape(p, limit, n, *shapes_, starts, shape);
  });
}

namespace {

// The bytes at `p`, the file's from `offset` on, each moved to its place in
// the 8-byte word of the file that it lies in, and summed: the sum of a
// stretch of bytes is the sum of its parts'.
std::uint64_t byte_sum(const char* p, std::size_t n, std::uint64_t offset) {
  auto byte_at = [](const char* q, std::uint64_t at) {
    return std::uint64_t{static_cast<unsigned char>(*q)} << (8 * (at % 8));
  };
  std::uint64_t sum = 0;
  for (; n != 0 && offset % 8 != 0; --n) sum += byte_at(p++, offset++);
  for (; n >= 8; n -= 8, p += 8, offset += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    sum += word;
  }
  for (; n != 0; --n) sum += byte_at(p++, offset++);
  return sum;
}

}  // namespace

void TextReader::start_digest() {
  digesting_ = true;
  digest_ = 0;
  digest_offset_ = offset();
}

void TextReader::settle_digest() {
  if (!digesting_) return;
  const std::uint64_t here = offset();
  const char* const at = buffer_.get() + begin_;
  if (here > digest_offset_) {
    const auto n = static_cast<std::size_t>(here - digest_offset_);
    digest_ += byte_sum(at - n, n, digest_offset_);
  } else if (here < digest_offset_) {  // moved back with unread_to
    digest_ -= byte_sum(at, static_cast<std::size_t>(digest_offset_ - here), here);
  }
  digest_offset_ = here;
}

std::uint64_t TextReader::digest() {
  settle_digest();
  return digest_;
}

void TextReader::close() {
  if (!source_) return;
  const int rc = source_->close();
  source_.reset();
  if (rc < 0) throw IoError(result_from_errno(-rc), {name_, 0});
}

int TextReader::take_result() {
  const int code = result_;
  result_ = kOk;
  return code;
}

void TextReader::raise_result() {
  const FilePlace place = failure_place();
  const int code = take_result();
  throw IoError(code, place);
}

long TextReader::line_at(std::uint64_t offset) {
  long crs = 0;
  if (offset >= counted_offset_) {
    if (!count_carriage_returns(counted_offset_, offset, crs)) return 0;
    counted_line_ += crs;
  } else if (counted_offset_ - offset <= offset) {
    if (!count_carriage_returns(offset, counted_offset_, crs)) return 0;
    counted_line_ -= crs;
  } else {
    if (!count_carriage_returns(0, offset, crs)) return 0;
    counted_line_ = 1 + crs;
  }
  counted_offset_ = offset;
  return counted_line_;
}

bool TextReader::count_carriage_returns(std::uint64_t from, std::uint64_t to, long& crs) {
  auto count = [&](const char* p, std::size_t n) { crs += static_cast<long>(std::count(p, p + n, kCR)); };
  // The bytes still in the buffer are counted there, others read again.
  const std::uint64_t buffered_from = file_end_ - (end_ - valid_begin_);
  const std::uint64_t read_to = to <= buffered_from || to > file_end_ ? to : std::max(from, buffered_from);
  if (from < read_to) {
    if (!source_) return false;
    if (!scratch_) scratch_.reset(new char[kScratchSize]);
    while (from < read_to) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kScratchSize, read_to - from));
      const long got = source_->read_at(scratch_.get(), want, from);
      if (got <= 0) return false;
      count(scratch_.get(), static_cast<std::size_t>(got));
      from += static_cast<std::uint64_t>(got);
    }
  }
  if (from < to) count(buffer_.get() + end_ - static_cast<std::size_t>(file_end_ - from), static_cast<std::size_t>(to - from));
  return true;
}

}  // namespace lakereport
