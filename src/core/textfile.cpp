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

#include "file_locks.h"

namespace lakereport {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = 26;
constexpr std::size_t kBufferSize = std::size_t{1} << 18;
constexpr std::size_t kBufferSlack = 16;
constexpr std::size_t kLineBytes = 64;  // a cache line
constexpr std::size_t kIntegerTokenMax = 32;
constexpr std::size_t kRealTokenMax = 64;

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ~FdSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // Only regular files are read, so the position is kept here and every
  // read names its offset.
  long read(char* dst, std::size_t n) override {
    const long got = read_at(dst, n, 0);
    if (got > 0) offset_ += static_cast<std::uint64_t>(got);
    return got;
  }
  bool can_read_at() const override { return true; }
  long read_at(char* dst, std::size_t n, std::uint64_t ahead) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, dst, n, static_cast<off_t>(offset_ + ahead));
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -errno;
    }
  }
  void skip(std::uint64_t n) override { offset_ += n; }
  std::uint64_t bytes_left() const override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    return size > offset_ ? size - offset_ : 0;
  }
  int close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : -errno;
  }

 private:
  int fd_;
  std::uint64_t offset_ = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t bytes_left() const override { return bytes_.size() - pos_; }
  long read(char* dst, std::size_t n) override {
    const std::size_t take = std::min(n, bytes_.size() - pos_);
    std::memcpy(dst, bytes_.data() + pos_, take);
    pos_ += take;
    return static_cast<long>(take);
  }
  bool can_read_at() const override { return true; }
  long read_at(char* dst, std::size_t n, std::uint64_t ahead) override {
    if (ahead >= bytes_.size() - pos_) return 0;
    const std::size_t from = pos_ + static_cast<std::size_t>(ahead);
    const std::size_t take = std::min(n, bytes_.size() - from);
    std::memcpy(dst, bytes_.data() + from, take);
    return static_cast<long>(take);
  }
  void skip(std::uint64_t n) override { pos_ += static_cast<std::size_t>(n); }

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

// Cuts a 64-bit significand (top bit set) to the 40 bits of a 6-byte real
// as Real48::from_significand does: one unit added when the first bit cut
// off is 1, a carry out of the top moving to the next power of two.
inline void cut_to_40_bits(std::uint64_t significand, int& exponent, std::uint64_t& kept) {
  kept = (significand >> 24) + ((significand >> 23) & 1U);
  if (kept >> 40) {
    kept >>= 1;
    ++exponent;
  }
}

// Stores (-1)^negative * mantissa * 10^scale (mantissa > 0 with at most 19
// digits) as round_to_64_bits followed by Real48::from_significand would,
// without the exact remainder of the division: false when that is needed
// (|scale| above 19, a product beyond 64 bits, or a quotient too close to a
// point where the 40-bit rounding turns); the caller then takes the exact way.
// Every value it stores lies between 10^-19 and 10^38, well inside the range.
inline bool store_decimal_quickly(bool negative, std::uint64_t mantissa, long scale, Real48& out) {
  std::uint64_t significand = 0;
  int exponent = 0;
  if (scale < 0) {
    if (scale < -19) return false;
    const Reciprocal& reciprocal = kReciprocals[static_cast<std::size_t>(-scale)];
    const int zeros = std::countl_zero(mantissa);
    // With X = (mantissa << zeros) * 2^(bits - 1) / 10^k in [2^62, 2^64),
    // product / 2^64 lies in (X - 1, X]: its top half is floor(X) or one
    // less. When that is below 2^63 one bit more is taken, product / 2^63 in
    // (2X - 2, 2X]. Either way `significand` is at most 3 units below the
    // correctly rounded 64 bits (a quotient of 2^63 - 1 that is really 2^63
    // gives 2^64 - 1 or - 2 here, which cuts to the same 40 bits).
    const Wide product = static_cast<Wide>(mantissa << zeros) * reciprocal.factor;
    significand = static_cast<std::uint64_t>(product >> 64);
    exponent = 64 - reciprocal.bits - zeros;
    if ((significand >> 63) == 0) {
      significand = static_cast<std::uint64_t>(product >> 63);
      --exponent;
    }
    // The cut gives the same 40 bits for significand + 0 to 3 unless the
    // low 24 bits are 2^23 - 4 to 2^23 - 1.
    if (((significand - 0x7FFFFCU) & 0xFFFFFFU) < 4) return false;
  } else {
    if (scale > 19) return false;
    const Wide product = static_cast<Wide>(mantissa) * kIntegerPowersOfTen[static_cast<std::size_t>(scale)];
    if ((product >> 64) != 0) return false;
    const auto exact = static_cast<std::uint64_t>(product);
    const int zeros = std::countl_zero(exact);
    significand = exact << zeros;
    exponent = 63 - zeros;
  }
  std::uint64_t kept = 0;
  cut_to_40_bits(significand, exponent, kept);
  out = Real48::from_fields(negative, exponent, kept);
  return true;
}

}  // namespace

// Sixteen bytes at a time where SSE2 is there (every x86-64 processor),
// eight at a time otherwise.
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
  if (const int code = lock_for_reading(fd); code != kOk) return code;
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

// The 8 bytes of `word` (the first byte in the lowest bits) less '0' each:
// a decimal digit becomes its value, any other byte 10 or more. A borrow
// (from a byte below '0') only spoils the bytes behind it.
inline std::uint64_t less_zeros(std::uint64_t word) { return word - 0x3030303030303030ULL; }

// How many bytes of `word` are decimal digits before the first that is not
// one, from `values` = less_zeros(word).
inline unsigned leading_digit_count(std::uint64_t values) {
  // The top bit of a byte is set when its value is 10 or more: either its
  // own, or that of the value plus 118 (a carry out of that byte only comes
  // with its own top bit set).
  const std::uint64_t odd = ((values + 0x7676767676767676ULL) | values) & 0x8080808080808080ULL;
  return static_cast<unsigned>(std::countr_zero(odd)) / 8;  // 8 when all are digits
}

// The number that the first `n` (1 to 8) bytes of `values` spell, digit values.
inline std::uint64_t digits_value(std::uint64_t values, unsigned n) {
  // Moved up so that the digits fill the top bytes behind zeros (leading
  // zeros change nothing), then pairs, quads and all eight combined.
  std::uint64_t v = values << (8 * (8 - n));
  v = ((v & 0x0F0F0F0F0F0F0F0FULL) * (10 * 256 + 1)) >> 8;
  v = ((v & 0x00FF00FF00FF00FFULL) * (100 * 65536 + 1)) >> 16;
  return ((v & 0x0000FFFF0000FFFFULL) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// Reads the decimal digits at `p` into `value` (value * 10 + digit each,
// wrapping beyond 19 digits) and moves `p` past them, eight bytes at a time:
// the buffer must hold a byte that is no digit behind them, and 8 readable
// bytes from there on.
inline void take_digits(const char*& p, std::uint64_t& value) {
  for (;;) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    const std::uint64_t values = less_zeros(word);
    const unsigned n = leading_digit_count(values);
    if (n == 0) return;
    value = value * kIntegerPowersOfTen[n] + digits_value(values, n);
    p += n;
    if (n < 8) return;
  }
}

}  // namespace

// Behind a block: the end mark of read_row_quickly and the bytes its
// 8-byte loads may read beyond that (zeros at first, so never undefined).
TextReader::TextReader() : buffer_(new_buffer(kBufferSize)), capacity_(kBufferSize) {}

void TextReader::FreeBytes::operator()(char* p) const { std::free(p); }

TextReader::Bytes TextReader::new_buffer(std::size_t capacity, bool zeroed) {
  const std::size_t size = (capacity + kBufferSlack + kLineBytes - 1) / kLineBytes * kLineBytes;
  void* memory = std::aligned_alloc(kLineBytes, size);
  if (memory == nullptr) throw std::bad_alloc();
  if (zeroed) std::memset(memory, 0, size);
  return Bytes(static_cast<char*>(memory));
}

std::size_t TextReader::place_of(std::uint64_t offset) { return static_cast<std::size_t>(offset % kLineBytes); }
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
  source_offset_ = 0;
  ahead_begin_ = ahead_end_ = 0;
  source_done_ = false;
  line_ = 1;
}

void TextReader::fail(int code) {
  if (result_ != kOk) return;
  result_ = code;
  failure_line_ = line_;
}

// Reads up to `n` bytes of the source into `dst` and gives the count kept:
// a Ctrl-Z and everything behind it are not. At the end of the source, at a
// Ctrl-Z and on a failure (with the result code set) the source is done.
std::size_t TextReader::read_source(char* dst, std::size_t n) {
  const long got = source_->read(dst, n);
  if (got > 0) source_offset_ += static_cast<std::uint64_t>(got);
  if (got <= 0) {
    if (got < 0) fail(result_from_errno(static_cast<int>(-got)));
    source_done_ = true;
    return 0;
  }
  const auto fresh = static_cast<std::size_t>(got);
  if (const void* z = std::memchr(dst, kCtrlZ, fresh)) {
    // Ctrl-Z ends the file: nothing behind it is ever read.
    source_done_ = true;
    return static_cast<std::size_t>(static_cast<const char*>(z) - dst);
  }
  return fresh;
}

bool TextReader::refill() {
  if (ahead_end_ > ahead_begin_) return take_read_ahead();
  if (source_done_ || !source_) return false;
  const std::size_t unread = end_ - begin_;
  const std::size_t place = place_of(source_offset_ - unread);
  if (place + unread + kLineBytes > capacity_) {
    grow_buffer(2 * capacity_);  // a full buffer has no room to read into
  } else if (begin_ != place) {
    std::memmove(buffer_.get() + place, buffer_.get() + begin_, unread);
    begin_ = place;
    end_ = place + unread;
  }
  const std::size_t fresh = read_source(buffer_.get() + end_, capacity_ - end_);
  end_ += fresh;
  std::memset(buffer_.get() + end_, 0, kBufferSlack);  // the bytes an end mark has behind it
  return fresh > 0;
}

unsigned TextReader::start_read_ahead(std::size_t want, unsigned pieces) {
  if (!source_ || source_done_ || ahead_end_ > ahead_begin_ || want == 0) return 0;
  // Room in front of the bytes read ahead for what is still unread then.
  constexpr std::size_t kTailRoom = std::size_t{1} << 16;
  const std::size_t capacity = std::max(kBufferSize, kTailRoom + kLineBytes + want);
  try {
    if (spare_capacity_ < capacity) {
      spare_.reset();
      spare_capacity_ = 0;
      // Not zeroed: the pieces write it on their threads; what lies behind
      // the bytes read is zeroed as far as anything looks.
      spare_ = new_buffer(capacity, false);
      spare_capacity_ = capacity;
    }
    if (!source_->can_read_at()) pieces = 1;
    pieces_.assign(std::max(pieces, 1U), Piece{});
  } catch (const std::bad_alloc&) {
    return 0;  // the bytes are then read when they are needed
  }
  ahead_begin_ = ahead_end_ = kTailRoom + place_of(source_offset_);
  const std::size_t count = pieces_.size();
  for (std::size_t k = 0; k < count; ++k) {
    pieces_[k].begin = want * k / count;
    pieces_[k].size = want * (k + 1) / count - pieces_[k].begin;
  }
  return static_cast<unsigned>(count);
}

void TextReader::read_ahead_piece(unsigned k) {
  Piece& piece = pieces_[k];
  char* const dst = spare_.get() + ahead_begin_ + piece.begin;
  if (pieces_.size() == 1 && !source_->can_read_at()) {
    // One piece, read as the reader reads: its ends and failures count at once.
    while (!source_done_ && piece.got < piece.size) piece.got += read_source(dst + piece.got, piece.size - piece.got);
    return;
  }
  while (piece.got < piece.size) {
    const long got = source_->read_at(dst + piece.got, piece.size - piece.got, piece.begin + piece.got);
    if (got <= 0) {
      piece.error = got < 0 ? static_cast<int>(-got) : 0;
      return;
    }
    piece.got += static_cast<std::size_t>(got);
  }
}

void TextReader::finish_read_ahead() {
  if (pieces_.size() == 1 && !source_->can_read_at()) {
    ahead_end_ = ahead_begin_ + pieces_[0].got;
    pieces_.clear();
    std::memset(spare_.get() + ahead_end_, 0, kBufferSlack);
    return;
  }
  // The pieces count in order up to the first that ended short: what
  // reading them one after the other would have met.
  std::size_t kept = 0;
  for (const Piece& piece : pieces_) {
    char* const bytes = spare_.get() + ahead_begin_ + piece.begin;
    source_offset_ += piece.got;
    source_->skip(piece.got);
    if (const void* z = std::memchr(bytes, kCtrlZ, piece.got)) {
      // Ctrl-Z ends the file: nothing behind it is ever read.
      kept += static_cast<std::size_t>(static_cast<const char*>(z) - bytes);
      source_done_ = true;
      break;
    }
    kept += piece.got;
    if (piece.got == piece.size) continue;
    // A short piece met the end of the file, or a failure.
    if (piece.error != 0) fail(result_from_errno(piece.error));
    source_done_ = true;
    break;
  }
  ahead_end_ = ahead_begin_ + kept;
  pieces_.clear();
  std::memset(spare_.get() + ahead_end_, 0, kBufferSlack);
}

// The unread bytes are put in front of those read ahead, and the second
// buffer becomes the buffer.
bool TextReader::take_read_ahead() {
  const std::size_t unread = end_ - begin_;
  const std::size_t ahead = ahead_end_ - ahead_begin_;
  if (unread <= ahead_begin_) {
    std::memcpy(spare_.get() + ahead_begin_ - unread, buffer_.get() + begin_, unread);
    std::swap(buffer_, spare_);
    std::swap(capacity_, spare_capacity_);
    begin_ = ahead_begin_ - unread;
    end_ = ahead_end_;
  } else {
    const std::size_t place = place_of(source_offset_ - ahead - unread);
    // With as much room again behind them for reading on.
    Bytes joined = new_buffer(2 * (place + unread + ahead));
    std::memcpy(joined.get() + place, buffer_.get() + begin_, unread);
    std::memcpy(joined.get() + place + unread, spare_.get() + ahead_begin_, ahead);
    buffer_ = std::move(joined);
    capacity_ = 2 * (place + unread + ahead);
    begin_ = place;
    end_ = place + unread + ahead;
  }
  ahead_begin_ = ahead_end_ = 0;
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

std::uint64_t TextReader::bytes_left() const {
  if (!source_) return 0;
  return (end_ - begin_) + (ahead_end_ - ahead_begin_) + (source_done_ ? 0 : source_->bytes_left());
}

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

bool TextReader::skip_blanks_slowly() {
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

void TextReader::read_row_step_by_step(std::int32_t& level, Real48& volume, Real48& area) {
  level = read_integer();
  volume = read_real();
  area = read_real();
  skip_line();
}

namespace {

// The helpers of read_row_quickly. They work on a buffer that ends in a
// byte that is no blank and no digit (the end mark) with 8 readable bytes
// behind it, and move `p` only over bytes before that mark.

// Skips the bytes from 0 to 32 at `p`, counting the CRs among them.
[[gnu::always_inline]] inline void skip_blanks_at(const char*& p, long& lines) {
  while (is_blank(*p)) lines += *p++ == kCR;
}

// A decimal integer token at `p` (not at the end mark) in the 32-bit range,
// ended by a blank: true with `level` set and `p` past it.
[[gnu::always_inline]] inline bool read_level_at(const char*& p, std::int32_t& level) {
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* const digits = p;
  std::uint64_t v = 0;
  take_digits(p, v);
  // At most 10 digits: the token is within its limit, and v exact.
  static_assert(kIntegerTokenMax >= 11);
  if (p == digits || p - digits > 10 || !is_blank(*p)) return false;
  if (v > (negative ? 2147483648ULL : 2147483647ULL)) return false;
  level = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
  return true;
}

// A real token at `p` (not at the end mark) of at most 19 digits that the
// grammar accepts, ended by a blank within its 64 bytes, stored as
// store_real_token stores it: true with `out` set and `p` past it. False
// for anything else, and for an overflow (left to the step-by-step reading).
[[gnu::always_inline]] inline bool read_real_at(const char*& p, Real48& out) {
  const char* const start = p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint64_t m = 0;
  long scale = 0;
  long count = 0;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  const std::uint64_t values = less_zeros(word);
  const unsigned whole = leading_digit_count(values);
  if (whole < 8 && p[whole] == '.') {
    // Digits, the point and digits, such as "4567.891": the bytes behind
    // the point are moved down over it, with a byte that is no digit put at
    // the top, and converted at once. (From the bytes themselves: the point
    // spoils the byte behind it in `values`.)
    const std::uint64_t below = (std::uint64_t{1} << (8 * whole)) - 1;
    const std::uint64_t joined =
        less_zeros((word & below) | ((word >> 8) & ~below) | (std::uint64_t{0xFF} << 56));
    const unsigned n = leading_digit_count(joined);
    if (n != 0) m = digits_value(joined, n);
    p += n + 1;
    const char* fraction_end = p;
    if (n == 7) take_digits(p, m);  // the fraction may go on behind the 8 bytes
    count = n + (p - fraction_end);
    scale = -(count - whole);
  } else {
    const char* digits = p;
    take_digits(p, m);
    count = p - digits;
    if (*p == '.') {
      digits = ++p;
      take_digits(p, m);
      count += p - digits;
      scale = -(p - digits);
    }
  }
  if (count == 0 || count > 19) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    const bool exponent_negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* const digits = p;
    long exponent = 0;
    while (is_digit(*p) && p - digits < 4) exponent = exponent * 10 + (*p++ - '0');
    if (p == digits) return false;
    scale += exponent_negative ? -exponent : exponent;
  }
  if (!is_blank(*p) || static_cast<std::size_t>(p - start) > kRealTokenMax) return false;
  if (m == 0) {
    out = Real48();
    return true;
  }
  if (store_decimal_quickly(negative, m, scale, out)) return true;
  std::uint64_t significand = 0;
  int exponent = 0;
  return round_to_64_bits(m, scale, significand, exponent) &&
         Real48::from_significand(negative, significand, exponent, out);
}


// The three tokens of a usual row at `p`, blanks before each skipped (their
// CRs counted in `lines`): true with `row` set and `p` behind the area.
[[gnu::always_inline]] inline bool read_row_tokens_at(const char*& p, const char* limit, long& lines, Row& row) {
  skip_blanks_at(p, lines);
  if (p == limit || !read_level_at(p, row.level)) return false;
  skip_blanks_at(p, lines);
  if (p == limit || !read_real_at(p, row.volume)) return false;
  skip_blanks_at(p, lines);
  return p != limit && read_real_at(p, row.area);
}

}  // namespace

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
  buf[end_] = 'x';  // the end mark: no blank, no digit
  const char* p = buf + begin_;
  long lines = 0;
  Row row;
  if (!read_row_tokens_at(p, limit, lines, row)) return false;

  // The rest of the line; mostly the area is followed by its CR at once.
  const char* cr = *p == kCR ? p : static_cast<const char*>(std::memchr(p, kCR, static_cast<std::size_t>(limit - p)));
  level = row.level;
  volume = row.volume;
  area = row.area;
  line_ += lines;
  if (!cr) {
    begin_ = end_;
    skip_line();
    return true;
  }
  begin_ = static_cast<std::size_t>(cr - buf);
  if (cr + 1 < limit) {  // the byte behind the CR is buffered
    ++line_;
    begin_ += cr[1] == kLF ? 2 : 1;
    return true;
  }
  consume_line_end();
  return true;
}

UsualRows read_usual_rows(const char* p, const char* stop, const char* limit, Row* out, std::size_t capacity) {
  UsualRows result;
  result.end = p;
  for (;;) {
    const char* q = result.end;
    long lines = 0;
    skip_blanks_at(q, lines);
    if (q >= stop) return result;
    // The row is read straight into its slot (a row put together elsewhere
    // and then copied whole would be read back before its parts are stored).
    if (result.count == capacity) break;
    Row& row = out[result.count];
    if (!read_row_tokens_at(q, limit, lines, row) || row.level < 0) break;
    const char* cr = *q == kCR ? q : static_cast<const char*>(std::memchr(q, kCR, static_cast<std::size_t>(limit - q)));
    // Whether a LF follows the CR must be seen in the window.
    if (!cr || cr + 1 >= limit) break;
    ++result.count;
    result.end = cr[1] == kLF ? cr + 2 : cr + 1;
    result.line_ends += lines + 1;
  }
  result.stopped = true;
  return result;
}

void TextReader::grow_buffer(std::size_t capacity) {
  const std::size_t unread = end_ - begin_;
  const std::size_t place = place_of(source_offset_ - (ahead_end_ - ahead_begin_) - unread);
  Bytes bigger = new_buffer(capacity);
  std::memcpy(bigger.get() + place, buffer_.get() + begin_, unread);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
  begin_ = place;
  end_ = place + unread;
}

std::string_view TextReader::window(std::size_t want) {
  if (want + kLineBytes > capacity_) grow_buffer(want + kLineBytes);
  if (end_ - begin_ < want) fill(want);
  buffer_[end_] = 'x';  // the end mark: no blank, no digit
  return {buffer_.get() + begin_, end_ - begin_};
}

void TextReader::close() {
  if (!source_) return;
  const int rc = source_->close();
  source_.reset();
  ahead_begin_ = ahead_end_ = 0;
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
  if (d.significant <= 19 && store_decimal_quickly(d.negative, d.mantissa, d.scale, out))
    return RealTokenResult::kStored;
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
