/*
 * Reads a text file step by step over a buffer. Steps look at the bytes buffered and call has_byte
 * or fill for more; both go through refill, which also feeds the digest and the line index. A
 * failed read stays in the buffer until a step finds no byte where it needs one, and met_end then
 * turns it into the result code. The first code stays until it is taken or raised, or until seek
 * clears it.
 */
#include "core/text/textfile.h"

#include <algorithm>
#include <cstring>

#include "core/base/text_bytes.h"

namespace lakereport {

TextReader::TextReader() = default;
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

// Reads nothing itself. The line index is left as it is, since its counts hold for the same file.
void TextReader::seek(std::uint64_t offset) {
  digest_.stop();
  buffer_.reset(offset);
  result_ = kOk;
}

bool TextReader::unread_to(std::uint64_t offset) { return buffer_.unread_to(offset); }

void TextReader::fail(int code) {
  if (result_ != kOk) return;
  result_ = code;
  // Only the offset is noted here; the line is counted when failure_place is asked for it, which
  // may mean reading the file again.
  failure_offset_ = offset();
  failure_has_line_ = true;
}

FilePlace TextReader::failure_place() {
  return {name_, failure_has_line_ ? line_at(failure_offset_) : 0};
}

// The next block of bytes, brought to the digest and the lines: the digest
// takes the bytes in front of the position before the buffer drops them.
bool TextReader::refill() {
  if (!source_ || buffer_.done()) return false;
  digest_.move_to(buffer_.offset(), buffer_.position());
  const std::string_view fresh = buffer_.refill(*source_);
  // The buffer's end offset already includes the fresh bytes, so their own start lies their length
  // in front of it.
  lines_.take(fresh.data(), fresh.size(), buffer_.end_offset() - fresh.size());
  return !fresh.empty();
}

// Coming up short sets no result code, so peek can look past the end without causing a failure.
bool TextReader::fill(std::size_t want) {
  while (buffer_.size() < want && refill()) {
  }
  return buffer_.size() >= want;
}

void TextReader::met_end() {
  if (const int error = buffer_.take_errno(); error != 0) fail(result_from_errno(error));
}

bool TextReader::has_byte() {
  if (buffer_.size() != 0 || refill()) return true;
  met_end();
  return false;
}

std::string_view TextReader::peek(std::size_t n) {
  fill(n);
  return {buffer_.position(), std::min(n, buffer_.size())};
}

void TextReader::consume_line_end() {
  buffer_.skip(1);  // the CR
  // The CR may be the last byte buffered; has_byte then brings the next block, so a LF at its
  // start still belongs to this line end.
  if (has_byte() && *buffer_.position() == kLF) buffer_.skip(1);
}

std::string TextReader::read_line(std::size_t max_len) {
  std::string text;
  while (has_byte()) {
    const char* p = buffer_.position();
    const std::size_t n = buffer_.size();
    const void* cr = std::memchr(p, kCR, n);
    const std::size_t len = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    // Bytes beyond max_len are dropped but still passed: with a limit of 4, "ab" from one block
    // and "cdef" from the next give "abcd".
    if (text.size() < max_len) text.append(p, std::min(len, max_len - text.size()));
    buffer_.skip(len);
    if (cr) {
      consume_line_end();
      break;
    }
  }
  return text;
}

void TextReader::skip_line() {
  while (has_byte()) {
    if (const void* cr = std::memchr(buffer_.position(), kCR, buffer_.size())) {
      buffer_.move_to(static_cast<const char*>(cr));
      consume_line_end();
      return;
    }
    buffer_.skip(buffer_.size());
  }
}

bool TextReader::at_end() { return !has_byte(); }

bool TextReader::skip_blanks_slowly() {
  while (has_byte()) {
    const char* p = buffer_.position();
    const char* const end = buffer_.end();
    while (p != end && is_blank(*p)) ++p;
    // The position must be stored before has_byte runs again, as a refill keeps only the bytes
    // from there on.
    buffer_.move_to(p);
    if (p != end) return false;
  }
  return true;
}

// The view points into the buffer and holds until the next refill. A token longer than max_len is
// cut there and its rest left unread.
std::string_view TextReader::read_token(std::size_t max_len) {
  fill(max_len);
  const char* p = buffer_.position();
  const std::size_t limit = std::min(max_len, buffer_.size());
  std::size_t len = 0;
  while (len < limit && !is_blank(p[len])) ++len;
  buffer_.skip(len);
  // A token that runs to the last byte read needs the byte behind it.
  if (len == limit && len < max_len) met_end();
  return {p, len};
}

std::int32_t TextReader::read_integer() {
  if (skip_blanks()) return 0;
  std::int32_t value = 0;
  if (!parse_integer_token(read_token(kIntegerTokenMax), value)) {
    // If read_token has just met a read failure, that code came first and is kept.
    fail(kInvalidNumericInput);
    return 0;
  }
  return value;
}

Real48 TextReader::read_real() {
  if (skip_blanks()) return Real48();
  // Taken before the token is passed, so that an overflow names the line the token is on.
  const std::uint64_t token_offset = offset();
  Real48 stored;
  switch (store_real_token(read_token(kRealTokenMax), stored)) {
    case RealTokenResult::kStored: return stored;
    case RealTokenResult::kInvalid: fail(kInvalidNumericInput); return Real48();
    case RealTokenResult::kOverflow: break;
  }
  throw RaisedError("Floating point overflow", {name_, line_at(token_offset)});
}

void TextReader::start_digest() { digest_.start(offset()); }

std::uint64_t TextReader::digest() {
  digest_.move_to(offset(), buffer_.position());
  return digest_.value();
}

void TextReader::close() {
  if (!source_) return;
  const int rc = source_->close();
  // Released before the throw, so the reader counts as closed even when closing fails, and a
  // second close does nothing.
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
  // Clears the code before the throw: whoever catches the error can go on with the reader.
  const int code = take_result();
  throw IoError(code, place);
}

long TextReader::line_at(std::uint64_t offset) {
  return lines_.count_line_at(offset, {source_.get(), buffer_.kept(), buffer_.kept_from()});
}

}  // namespace lakereport
