#include "textfile.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lakereport {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = 26;
constexpr std::size_t kBufferSize = std::size_t{1} << 18;
constexpr std::size_t kIntegerTokenMax = 32;
constexpr std::size_t kRealTokenMax = 64;

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Counts the CR bytes in [p, p + n): sixteen bytes at a time where SSE2 is
// there (every x86-64 processor), eight at a time otherwise.
long count_carriage_returns(const char* p, std::size_t n) {
  long count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCR);
  while (i + 16 <= n) {
    // Each byte lane counts up to 255 matches before the lanes are summed.
    __m128i lanes = _mm_setzero_si128();
    const std::size_t stop = std::min(n - 15, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, cr));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(kCR));
    // The top bit of each byte of `zero` is set exactly where x has a zero byte.
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    count += static_cast<long>(((zero >> 7) * kOnes) >> 56);
  }
#endif
  for (; i < n; ++i) count += p[i] == kCR;
  return count;
}

class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ~FdSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  long read(char* dst, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, dst, n);
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -errno;
    }
  }
  int close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : -errno;
  }

 private:
  int fd_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  long read(char* dst, std::size_t n) override {
    const std::size_t take = std::min(n, bytes_.size() - pos_);
    std::memcpy(dst, bytes_.data() + pos_, take);
    pos_ += take;
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

}  // namespace

namespace {

__extension__ typedef unsigned __int128 Wide;

// A real token split by its grammar: the value is
// (-1)^negative * mantissa * 10^scale. `significant` counts the digits from
// the first non-zero one on; `mantissa` holds them exactly when there are
// at most 19, and the value is zero when there are none.
struct DecimalToken {
  bool negative = false;
  std::uint64_t mantissa = 0;
  long scale = 0;
  long significant = 0;
};

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Checks a real token against the grammar and splits it. False when the
// token does not convert.
bool scan_real_token(std::string_view token, DecimalToken& d) {
  const char* p = token.data();
  const char* const end = p + token.size();
  if (p != end && (*p == '+' || *p == '-')) d.negative = *p++ == '-';
  // At least one character must follow the sign.
  if (p == end) return false;
  std::uint64_t m = 0;  // wraps when there are more than 19 digits; then unused
  while (p != end && *p == '0') ++p;
  const char* digits = p;
  while (p != end && is_digit(*p)) m = m * 10 + static_cast<std::uint64_t>(*p++ - '0');
  d.significant = p - digits;
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    if (d.significant == 0) {
      while (p != end && *p == '0') ++p;  // they only scale the value
    }
    digits = p;
    while (p != end && is_digit(*p)) m = m * 10 + static_cast<std::uint64_t>(*p++ - '0');
    d.significant += p - digits;
    d.scale = -(p - fraction);
  }
  if (p != end && (*p == 'E' || *p == 'e')) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    // An exponent letter must be followed by one or more digits.
    if (p == end || !is_digit(*p)) return false;
    long exponent = 0;
    while (p != end && is_digit(*p)) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');  // far beyond any range
      ++p;
    }
    d.scale += exponent_negative ? -exponent : exponent;
  }
  // Anything else (a second point, a point after the exponent, a comma) fails.
  if (p != end) return false;
  d.mantissa = m;
  return true;
}

constexpr std::array<std::uint64_t, 20> make_integer_powers() {
  std::array<std::uint64_t, 20> p{};
  std::uint64_t v = 1;
  for (auto& x : p) {
    x = v;
    v *= 10;
  }
  return p;
}
constexpr auto kIntegerPowersOfTen = make_integer_powers();

// For each power of ten 10^k (k from 1 to 19) with b bits: floor(2^(63 + b) / 10^k).
// Multiplying by it divides by 10^k with an error below one unit.
struct Reciprocal {
  std::uint64_t factor = 0;
  int bits = 0;
};
constexpr std::array<Reciprocal, 20> make_reciprocals() {
  std::array<Reciprocal, 20> table{};
  for (std::size_t k = 1; k < table.size(); ++k) {
    const std::uint64_t divisor = kIntegerPowersOfTen[k];
    const int bits = 64 - std::countl_zero(divisor);
    table[k] = {static_cast<std::uint64_t>((Wide{1} << (63 + bits)) / divisor), bits};
  }
  return table;
}
constexpr auto kReciprocals = make_reciprocals();

// The decimal value mantissa * 10^scale (mantissa > 0) rounded to nearest,
// ties to even, to a 64-bit significand: value = significand * 2^(exponent - 63).
// Exact integer arithmetic; false when |scale| is beyond the table (the
// caller then takes the general conversion).
bool round_to_64_bits(std::uint64_t mantissa, long scale, std::uint64_t& significand, int& exponent) {
  if (scale >= 0) {
    if (scale >= static_cast<long>(kIntegerPowersOfTen.size())) return false;
    const Wide product =
        static_cast<Wide>(mantissa) * kIntegerPowersOfTen[static_cast<std::size_t>(scale)];
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const auto low = static_cast<std::uint64_t>(product);
    if (high == 0) {
      const int zeros = std::countl_zero(low);
      significand = low << zeros;
      exponent = 63 - zeros;
      return true;
    }
    const int zeros = std::countl_zero(high);
    const Wide aligned = product << zeros;
    significand = static_cast<std::uint64_t>(aligned >> 64);
    const auto rest = static_cast<std::uint64_t>(aligned);
    exponent = 127 - zeros;
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    if (rest > kHalf || (rest == kHalf && (significand & 1U))) {
      if (++significand == 0) {
        significand = kHalf;
        ++exponent;
      }
    }
    return true;
  }
  if (-scale >= static_cast<long>(kIntegerPowersOfTen.size())) return false;
  const auto k = static_cast<std::size_t>(-scale);
  const std::uint64_t divisor = kIntegerPowersOfTen[k];
  const int mantissa_zeros = std::countl_zero(mantissa);
  const std::uint64_t normal = mantissa << mantissa_zeros;  // mantissa = normal * 2^-mantissa_zeros
  // q = floor(normal * 2^shift / divisor) lies in [2^62, 2^64) for
  // shift = bits - 1; the reciprocal gives it or one less, and the exact
  // remainder tells which.
  int shift = kReciprocals[k].bits - 1;
  std::uint64_t q = static_cast<std::uint64_t>((static_cast<Wide>(normal) * kReciprocals[k].factor) >> 64);
  const Wide numerator = static_cast<Wide>(normal) << shift;
  auto r = static_cast<std::uint64_t>(numerator - static_cast<Wide>(q) * divisor);
  if (r >= divisor) {
    ++q;
    r -= divisor;
  }
  if ((q >> 63) == 0) {  // one bit more: q * 2 plus what the remainder doubled holds
    ++shift;
    const bool carry = r >= divisor - r;
    q = q * 2 + (carry ? 1U : 0U);
    r = carry ? r - (divisor - r) : r * 2;
  }
  // value = q * 2^(-shift - mantissa_zeros) plus the remainder's part.
  significand = q;
  exponent = 63 - shift - mantissa_zeros;
  const std::uint64_t other = divisor - r;  // remainder compared with half the divisor
  if (r > other || (r == other && (q & 1U))) {
    if (++significand == 0) {
      significand = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return true;
}

}  // namespace

std::string error_text(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kFileAccessDenied: return "File access denied";
    case kReadBeyondEndOfFile: return "Read beyond end of file";
    case kDiskFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code >= kSystemError ? code - kSystemError : code);
  }
}

int result_from_errno(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return kInvalidFilename;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EAGAIN: return kFileAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDiskFull;
    default: return kSystemError + err;
  }
}

int open_file_for_reading(const std::string& path, std::unique_ptr<ByteSource>& out) {
  if (path.empty() || path.find('\0') != std::string::npos) return kInvalidFilename;
  // O_NONBLOCK: opening a pipe that has no writer must not wait for one. It
  // does not change how a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return result_from_errno(errno);
  auto source = std::make_unique<FdSource>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return result_from_errno(errno);
  // Only a regular file is sure to end: a directory has no bytes, and a pipe
  // or a device such as /dev/zero may never deliver its last one.
  if (!S_ISREG(st.st_mode)) return kFileAccessDenied;
  // Others may read the file while we do, but not write it.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) return kFileAccessDenied;
  out = std::move(source);
  return kOk;
}

std::unique_ptr<ByteSource> memory_source(std::string bytes) { return std::make_unique<MemorySource>(std::move(bytes)); }

int DataFolder::open(const std::string& name, std::unique_ptr<ByteSource>& out) const {
  return open_file_for_reading(path_of(name), out);
}

std::string DataFolder::path_of(const std::string& name) const {
  if (dir_.empty()) return name;
  return dir_.back() == '/' ? dir_ + name : dir_ + "/" + name;
}

namespace {

// Reads the decimal digits at `p` into `value` (value * 10 + digit each)
// and moves `p` past them.
inline void take_digits(const char*& p, std::uint64_t& value) {
  for (;;) {
    const auto digit = static_cast<unsigned char>(*p - '0');
    if (digit > 9) return;
    value = value * 10 + digit;
    ++p;
  }
}

}  // namespace

// One byte more than a block holds, for the end mark of read_row_quickly.
TextReader::TextReader() : buffer_(new char[kBufferSize + 1]) {}
TextReader::~TextReader() = default;

bool TextReader::open(const DataFolder& folder, const std::string& name) {
  std::unique_ptr<ByteSource> source;
  name_ = name;
  const int code = folder.open(name, source);
  if (code != kOk) {
    line_ = 0;
    fail(code);
    return false;
  }
  open(std::move(source), name);
  return true;
}

void TextReader::open(std::unique_ptr<ByteSource> source, std::string name) {
  source_ = std::move(source);
  name_ = std::move(name);
  begin_ = end_ = 0;
  source_done_ = false;
  line_ = 1;
}

void TextReader::fail(int code) {
  if (result_ != kOk) return;
  result_ = code;
  failure_line_ = line_;
}

bool TextReader::refill() {
  if (source_done_ || !source_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const long got = source_->read(buffer_.get() + end_, kBufferSize - end_);
  if (got < 0) {
    fail(result_from_errno(static_cast<int>(-got)));
    source_done_ = true;
    return false;
  }
  if (got == 0) {
    source_done_ = true;
    return false;
  }
  const auto fresh = static_cast<std::size_t>(got);
  if (const void* z = std::memchr(buffer_.get() + end_, kCtrlZ, fresh)) {
    // Ctrl-Z ends the file: nothing behind it is ever read.
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.get());
    source_done_ = true;
    return end_ > begin_;
  }
  end_ += fresh;
  return true;
}

bool TextReader::fill(std::size_t want) {
  while (end_ - begin_ < want && refill()) {
  }
  return end_ - begin_ >= want;
}

void TextReader::consume_line_end() {
  ++begin_;  // the CR
  ++line_;
  if (fill(1) && buffer_[begin_] == kLF) ++begin_;
}

std::string TextReader::read_line(std::size_t max_len) {
  std::string text;
  for (;;) {
    if (begin_ == end_ && !refill()) return text;
    const char* p = buffer_.get() + begin_;
    const std::size_t n = end_ - begin_;
    const void* cr = std::memchr(p, kCR, n);
    const std::size_t len = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    if (text.size() < max_len) text.append(p, std::min(len, max_len - text.size()));
    begin_ += len;
    if (cr) {
      consume_line_end();
      return text;
    }
  }
}

void TextReader::skip_line() {
  for (;;) {
    if (begin_ == end_ && !refill()) return;
    const char* p = buffer_.get() + begin_;
    if (const void* cr = std::memchr(p, kCR, end_ - begin_)) {
      begin_ += static_cast<std::size_t>(static_cast<const char*>(cr) - p);
      consume_line_end();
      return;
    }
    begin_ = end_;
  }
}

bool TextReader::at_end() { return !fill(1); }

bool TextReader::skip_to_marker() {
  // begin_ is always at the start of a line here. Markers begin with '*', so
  // the search jumps from one '*' to the next and looks only there whether a
  // line starts with "****"; lines are counted in the bytes passed.
  for (;;) {
    if (begin_ == end_ && !refill()) return false;
    const char* buf = buffer_.get();
    std::size_t scan = begin_;
    bool restart = false;
    while (const void* hit = std::memchr(buf + scan, '*', end_ - scan)) {
      const auto q = static_cast<std::size_t>(static_cast<const char*>(hit) - buf);
      // A LF opens a line only directly behind a CR; a LF at begin_ is an
      // ordinary byte of the line that starts there.
      const bool line_start = q == begin_ || buf[q - 1] == kCR ||
                              (buf[q - 1] == kLF && q - 1 > begin_ && buf[q - 2] == kCR);
      if (!line_start) {
        scan = q + 1;
        continue;
      }
      line_ += count_carriage_returns(buf + begin_, q - begin_);
      begin_ = q;
      if (fill(4) && std::memcmp(buffer_.get() + begin_, "****", 4) == 0) {
        skip_line();
        return true;
      }
      skip_line();  // a line that starts with fewer than four asterisks
      restart = true;
      break;
    }
    if (restart) continue;
    // No line in the buffer starts with "****": go on from the last line start.
    const void* cr = memrchr(buf + begin_, kCR, end_ - begin_);
    if (!cr) {
      skip_line();  // holds no '*', so it is no marker
      continue;
    }
    const auto c = static_cast<std::size_t>(static_cast<const char*>(cr) - buf);
    line_ += count_carriage_returns(buf + begin_, c - begin_);
    begin_ = c;
    consume_line_end();
  }
}

bool TextReader::skip_blanks() {
  for (;;) {
    if (begin_ == end_ && !refill()) return true;
    const char* buf = buffer_.get();
    while (begin_ < end_ && is_blank(buf[begin_])) {
      if (buf[begin_] == kCR) ++line_;
      ++begin_;
    }
    if (begin_ < end_) return false;
  }
}

std::string_view TextReader::read_token(std::size_t max_len) {
  fill(max_len);
  const char* p = buffer_.get() + begin_;
  const std::size_t limit = std::min(max_len, end_ - begin_);
  std::size_t len = 0;
  while (len < limit && !is_blank(p[len])) ++len;
  begin_ += len;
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
  const long token_line = line_;
  Real48 stored;
  switch (store_real_token(read_token(kRealTokenMax), stored)) {
    case RealTokenResult::kStored: return stored;
    case RealTokenResult::kInvalid: fail(kInvalidNumericInput); return Real48();
    case RealTokenResult::kOverflow: break;
  }
  throw RaisedError("Floating point overflow", {name_, token_line});
}

void TextReader::read_row(std::int32_t& level, Real48& volume, Real48& area) {
  if (read_row_quickly(level, volume, area)) return;
  level = read_integer();
  volume = read_real();
  area = read_real();
  skip_line();
}

// The usual row, such as "  123 4567.891 1.5e3 remark\r\n", read straight
// from the buffer: decimal tokens that the grammar accepts, with at most 19
// digits. Anything else (a number that does not convert, a hexadecimal
// level, a row longer than the bytes buffered, the end of the file, an
// overflow) makes it give up before it has consumed anything, and the row is
// read step by step instead.
bool TextReader::read_row_quickly(std::int32_t& level, Real48& volume, Real48& area) {
  constexpr std::size_t kWindow = 512;
  if (end_ - begin_ < kWindow && !fill(kWindow)) return false;
  char* const buf = buffer_.get();
  const char* const limit = buf + end_;
  buf[end_] = 'x';  // stops the loops below at the end of the buffered bytes
  const char* p = buf + begin_;
  long lines = 0;
  auto skip_blanks_here = [&] {
    while (is_blank(*p)) lines += *p++ == kCR;
    return p != limit;
  };
  // A token ends at a byte from 0 to 32; one that runs into the end mark or
  // is longer than its limit is left to the step-by-step reading.
  auto token_ended = [&](const char* start, std::size_t max_len) {
    return p != limit && is_blank(*p) && static_cast<std::size_t>(p - start) <= max_len;
  };

  if (!skip_blanks_here()) return false;
  const char* start = p;
  const bool negative_level = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* digits = p;
  std::uint64_t v = 0;
  take_digits(p, v);
  if (p == digits || p - digits > 10 || !token_ended(start, kIntegerTokenMax)) return false;
  if (v > (negative_level ? 2147483648ULL : 2147483647ULL)) return false;
  const auto level_value = static_cast<std::int32_t>(negative_level ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));

  // The outputs are written on the way; when the row is left to the
  // step-by-step reading, that overwrites them all.
  for (Real48* real : {&volume, &area}) {
    if (!skip_blanks_here()) return false;
    start = p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint64_t m = 0;
    long count = 0;
    long scale = 0;
    digits = p;
    take_digits(p, m);
    count = p - digits;
    if (*p == '.') {
      digits = ++p;
      take_digits(p, m);
      count += p - digits;
      scale = -(p - digits);
    }
    if (count == 0 || count > 19) return false;
    if (*p == 'e' || *p == 'E') {
      ++p;
      const bool exponent_negative = *p == '-';
      if (*p == '-' || *p == '+') ++p;
      digits = p;
      long exponent = 0;
      while (is_digit(*p) && p - digits < 4) exponent = exponent * 10 + (*p++ - '0');
      if (p == digits) return false;
      scale += exponent_negative ? -exponent : exponent;
    }
    if (!token_ended(start, kRealTokenMax)) return false;
    if (m == 0) {
      *real = Real48();
      continue;
    }
    std::uint64_t significand = 0;
    int exponent = 0;
    if (!round_to_64_bits(m, scale, significand, exponent) ||
        !Real48::from_significand(negative, significand, exponent, *real))
      return false;
  }

  // The rest of the line.
  const void* cr = std::memchr(p, kCR, static_cast<std::size_t>(limit - p));
  level = level_value;
  line_ += lines;
  if (!cr) {
    begin_ = end_;
    skip_line();
    return true;
  }
  begin_ = static_cast<std::size_t>(static_cast<const char*>(cr) - buf);
  consume_line_end();
  return true;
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
  const int code = take_result();
  throw IoError(code, failure_place());
}

bool parse_integer_token(std::string_view token, std::int32_t& value) {
  if (token.empty()) return false;
  if (token[0] == '$') {
    // "$" must be followed by one or more hexadecimal digits, 32 bits at most.
    if (token.size() < 2) return false;
    std::uint64_t v = 0;
    for (const char c : token.substr(1)) {
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else return false;
      v = v * 16 + static_cast<std::uint64_t>(digit);
      if (v > 0xFFFFFFFFULL) return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }
  std::size_t i = 0;
  const bool negative = token[0] == '-';
  if (token[0] == '+' || token[0] == '-') i = 1;
  // A sign must be followed by one or more decimal digits.
  if (i == token.size()) return false;
  std::int64_t v = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}



bool parse_real_token(std::string_view token, long double& value) {
  DecimalToken d;
  if (!scan_real_token(token, d)) return false;
  if (d.significant == 0) {  // ".", "E5", "0.000": zero
    value = 0.0L;
    return true;
  }
  std::uint64_t significand = 0;
  int exponent = 0;
  if (d.significant <= 19 && round_to_64_bits(d.mantissa, d.scale, significand, exponent)) {
    value = std::ldexp(static_cast<long double>(significand), exponent - 63);
  } else {
    // The grammar has been checked above; strtold_l only rounds, in the C locale.
    const std::string text(token);
    value = std::fabs(strtold_l(text.c_str(), nullptr, c_locale()));
  }
  if (d.negative) value = -value;
  return true;
}

RealTokenResult store_real_token(std::string_view token, Real48& out) {
  DecimalToken d;
  if (!scan_real_token(token, d)) return RealTokenResult::kInvalid;
  if (d.significant == 0) {
    out = Real48();
    return RealTokenResult::kStored;
  }
  std::uint64_t significand = 0;
  int exponent = 0;
  if (d.significant <= 19 && round_to_64_bits(d.mantissa, d.scale, significand, exponent)) {
    return Real48::from_significand(d.negative, significand, exponent, out) ? RealTokenResult::kStored
                                                                            : RealTokenResult::kOverflow;
  }
  long double value = 0;
  parse_real_token(token, value);
  return Real48::from_extended(value, out) ? RealTokenResult::kStored : RealTokenResult::kOverflow;
}

}  // namespace lakereport
