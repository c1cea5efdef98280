// The grammar of the number tokens of "lake.dat": integers (decimal with an
// optional sign, or "$" and hexadecimal digits) and reals (sign, digits, a
// point and digits, an exponent), with their conversions. This is the
// reference that the fast row path is tested against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/numbers/real48.h"

namespace lakereport {

/// Why a token does not convert: each kind is the rule of the grammar that
/// the token breaks.
enum class TokenError {
  kNone,
  // A token has at least one character.
  kEmpty,
  // A sign must be followed by something: one or more digits in an integer,
  // digits, a point or an exponent in a real.
  kSignAlone,
  // "$" must be followed by one or more hexadecimal digits.
  kNoHexDigits,
  // An integer holds decimal digits alone after its sign, hexadecimal digits
  // (0-9, A-F, a-f) alone after "$".
  kNotADigit,
  // A decimal integer lies from -2147483648 to 2147483647; a hexadecimal one
  // holds 32 bits at most.
  kOutOfRange,
  // An exponent letter must be followed by one or more digits, after an
  // optional sign.
  kNoExponentDigits,
  // Nothing follows the digits, the point and its digits and the exponent of
  // a real: no second point, comma, letter or blank.
  kTrailingCharacters,
};

/// The longest tokens read: a longer run of bytes above 32 is cut there.
inline constexpr std::size_t kIntegerTokenMax = 32;
inline constexpr std::size_t kRealTokenMax = 64;

/// Converts an integer token: an optional sign and decimal digits in the
/// signed 32-bit range, or "$" and hexadecimal digits whose value fits in
/// 32 bits (taken as two's complement). False when the token does not convert.
bool parse_integer_token(std::string_view token, std::int32_t& value);

/// Why `token` does not convert as an integer; kNone when it does.
TokenError integer_token_error(std::string_view token);

/// Converts a real token: [sign] digits* ["." digits*] [("E"|"e") [sign]
/// digits+], at least one character after the sign; the point is always
/// ".". `value` is the decimal value correctly rounded to a 64-bit
/// significand (infinite when beyond the range, 0 when below it). False when
/// the token does not convert.
bool parse_real_token(std::string_view token, long double& value);

/// Why `token` does not convert as a real; kNone when it does.
TokenError real_token_error(std::string_view token);

enum class RealTokenResult { kStored, kInvalid, kOverflow };

/// Converts a real token as `parse_real_token` does and stores it as a
/// 6-byte real: kInvalid when the token does not convert, kOverflow when the
/// rounded magnitude is 2^127 or more.
RealTokenResult store_real_token(std::string_view token, Real48& out);

}  // namespace lakereport
