// Decimals in fixed notation written as printf writes them, without
// printf's arbitrary-precision conversion: cairo writes every number of an
// SVG or PDF path through snprintf with "%f" or "%.*f", and the C
// library's exact conversion of each took most of the time of writing a
// path (several milliseconds for one picture).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <optional>

namespace lakereport {

/// The call snprintf(out, size, format, ...) with the arguments `args`,
/// when `format` is "%f", "%.Nf" (N of one or two digits) or "%.*f" of a
/// finite double whose text fits in 63 characters, and the thread's locale
/// writes the decimal point as "." and floating-point rounding is to
/// nearest: the value is written as printf writes it in the C locale (the
/// exact value rounded to the precision, ties to the even digit, a minus
/// sign for every negative value and for -0) -- from its exact value in
/// 128-bit integers up to 18 decimals and 19 digits, else by std::to_chars
/// -- and at most size - 1 bytes of it are stored with a null byte behind;
/// the length of the whole text is returned. For every other
/// call nothing is stored and nullopt is returned: the caller hands the
/// call to the C library, with arguments of its own (those of `args` may
/// have been read).
std::optional<int> fixed_printf(char* out, std::size_t size, const char* format, std::va_list args);

}  // namespace lakereport
