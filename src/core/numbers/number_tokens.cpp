#include "core/numbers/number_tokens.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/base/text_bytes.h"

namespace lakereport {

namespace {

locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}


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

// The steps of scan_real_token. Each takes its part of the token from `p`
// on (up to `end`) and moves `p` past it; `m` gathers the digits of the
// mantissa (wrapping when there are more than 19, which are then unused).

// The whole digits: leading zeros only scale nothing and are passed over.
void take_whole_digits(const char*& p, const char* end, std::uint64_t& m, DecimalToken& d) {
  while (p != end && *p == '0') ++p;
  const char* const digits = p;
  while (p != end && is_digit(*p)) m = m * 10 + static_cast<std::uint64_t>(*p++ - '0');
  d.significant = p - digits;
}

// The digits behind the point, `p` on the first of them: each scales the
// value down by 10; zeros in front of the first significant digit only do that.
void take_fraction_digits(const char*& p, const char* end, std::uint64_t& m, DecimalToken& d) {
  const char* const fraction = p;
  if (d.significant == 0) {
    while (p != end && *p == '0') ++p;
  }
  const char* const digits = p;
  while (p != end && is_digit(*p)) m = m * 10 + static_cast<std::uint64_t>(*p++ - '0');
  d.significant += p - digits;
  d.scale = -(p - fraction);
}

// The exponent behind its letter, `p` on the byte behind the letter: an
// optional sign and one or more digits, added to the scale.
TokenError take_exponent(const char*& p, const char* end, DecimalToken& d) {
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !is_digit(*p)) return TokenError::kNoExponentDigits;
  long exponent = 0;
  for (; p != end && is_digit(*p); ++p) {
    if (exponent < 100000) exponent = exponent * 10 + (*p - '0');  // far beyond any range
  }
  d.scale += negative ? -exponent : exponent;
  return TokenError::kNone;
}

// Checks a real token against the grammar and splits it: [sign] whole
// digits ["." fraction digits] [exponent letter, exponent]; the rule it
// breaks when it does not convert.
TokenError scan_real_token(std::string_view token, DecimalToken& d) {
  const char* p = token.data();
  const char* const end = p + token.size();
  if (p == end) return TokenError::kEmpty;
  if (*p == '+' || *p == '-') d.negative = *p++ == '-';
  if (p == end) return TokenError::kSignAlone;
  std::uint64_t m = 0;
  take_whole_digits(p, end, m, d);
  if (p != end && *p == '.') take_fraction_digits(++p, end, m, d);
  if (p != end && (*p == 'E' || *p == 'e')) {
    if (const TokenError error = take_exponent(++p, end, d); error != TokenError::kNone) return error;
  }
  if (p != end) return TokenError::kTrailingCharacters;
  d.mantissa = m;
  return TokenError::kNone;
}

// Checks an integer token against the grammar and converts it; the rule it
// breaks when it does not convert.
TokenError scan_integer_token(std::string_view token, std::int32_t& value) {
  if (token.empty()) return TokenError::kEmpty;
  if (token[0] == '$') {
    if (token.size() < 2) return TokenError::kNoHexDigits;
    std::uint64_t v = 0;
    for (const char c : token.substr(1)) {
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else return TokenError::kNotADigit;
      v = v * 16 + static_cast<std::uint64_t>(digit);
      if (v > 0xFFFFFFFFULL) return TokenError::kOutOfRange;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return TokenError::kNone;
  }
  std::size_t i = 0;
  const bool negative = token[0] == '-';
  if (token[0] == '+' || token[0] == '-') i = 1;
  if (i == token.size()) return TokenError::kSignAlone;
  std::int64_t v = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (c < '0' || c > '9') return TokenError::kNotADigit;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return TokenError::kOutOfRange;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return TokenError::kOutOfRange;
  value = static_cast<std::int32_t>(v);
  return TokenError::kNone;
}

// The value of a token of the grammar, correctly rounded to a 64-bit
// significand by the C library (in the C locale), without its sign.
long double magnitude_of(std::string_view token) {
  const std::string text(token);
  return std::fabs(strtold_l(text.c_str(), nullptr, c_locale()));
}

}  // namespace

bool parse_integer_token(std::string_view token, std::int32_t& value) {
  return scan_integer_token(token, value) == TokenError::kNone;
}

TokenError integer_token_error(std::string_view token) {
  std::int32_t unused = 0;
  return scan_integer_token(token, unused);
}

bool parse_real_token(std::string_view token, long double& value) {
  DecimalToken d;
  if (scan_real_token(token, d) != TokenError::kNone) return false;
  value = d.significant == 0 ? 0.0L : magnitude_of(token);  // ".", "E5", "0.000": zero
  if (d.negative) value = -value;
  return true;
}

TokenError real_token_error(std::string_view token) {
  DecimalToken unused;
  return scan_real_token(token, unused);
}

RealTokenResult store_real_token(std::string_view token, Real48& out) {
  DecimalToken d;
  if (scan_real_token(token, d) != TokenError::kNone) return RealTokenResult::kInvalid;
  if (d.significant == 0) {
    out = Real48();
    return RealTokenResult::kStored;
  }
  if (d.significant <= 19) {
    switch (Real48::from_decimal(d.negative, d.mantissa, d.scale, out)) {
      case Real48::Decimal::kStored: return RealTokenResult::kStored;
      case Real48::Decimal::kOverflow: return RealTokenResult::kOverflow;
      case Real48::Decimal::kBeyondTable: break;
    }
  }
  const long double magnitude = magnitude_of(token);
  return Real48::from_extended(d.negative ? -magnitude : magnitude, out) ? RealTokenResult::kStored
                                                                         : RealTokenResult::kOverflow;
}

}  // namespace lakereport
