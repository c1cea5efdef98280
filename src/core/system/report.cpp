#include "core/system/report.h"

#include <algorithm>
#include <stdexcept>

#include "core/report_files/report_file.h"
#include "core/system/lakereport.h"

namespace lakereport {

namespace {

// A 6-byte real's magnitude is at most 2^127, and its digits are computed
// exactly on integers of up to 128 bits.
__extension__ typedef unsigned __int128 Wide;

constexpr int kDecimals = 2;
constexpr int kFixedDecimals = 17;       // digits taken below 16
constexpr int kSignificantDigits = 18;   // digits taken from 16 on, and at most shown
constexpr int kExponentFormFrom = 120;   // the exponent form from 2^120 on

// value = significand * 2^exponent; significand has exactly 40 bits.
struct Magnitude {
  std::uint64_t significand;
  int exponent;
};

Magnitude magnitude_of(const Real48& value) {
  const auto& b = value.bytes();
  std::uint64_t fraction = 0;
  for (std::size_t i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
  fraction &= (std::uint64_t{1} << 39) - 1;
  return {(std::uint64_t{1} << 39) | fraction, static_cast<int>(b[0]) - 129 - 39};
}

Wide power_of_ten(int n) {
  Wide p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// num / den, rounded half up.
Wide divide_rounded(Wide num, Wide den) {
  const Wide quotient = num / den;
  const Wide remainder = num % den;
  return remainder >= den - remainder ? quotient + 1 : quotient;
}

int digit_count(Wide v) {
  int n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

std::string decimal(Wide v) {
  std::string s;
  do {
    s += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  std::reverse(s.begin(), s.end());
  return s;
}

std::string right_aligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The magnitude below 2^120 in hundredths: its digits to 17 decimals (below
// 16) or 18 significant digits, rounded to nearest, then rounded to 2
// decimals half up on those digits.
Wide fixed_hundredths(Magnitude m) {
  const Wide significand = m.significand;
  const int shift = m.exponent;
  Wide integer_part = 0;
  if (shift >= 0)
    integer_part = significand << shift;
  else if (shift > -64)
    integer_part = significand >> -shift;
  // Round the digits at `place` decimals (a negative place rounds integer
  // digits): `digits` = round(magnitude * 10^place).
  const int place = integer_part < 16 ? kFixedDecimals : kSignificantDigits - digit_count(integer_part);
  Wide digits = 0;
  if (place >= 0) {
    // significand * 10^place stays below 2^97; with a non-negative shift the
    // magnitude is an integer below 10^18 and the product below 10^18.
    const Wide scaled = significand * power_of_ten(place);
    if (shift >= 0)
      digits = scaled << shift;
    else if (-shift < 127)
      digits = divide_rounded(scaled, Wide{1} << -shift);
  } else {
    // Only integers of 19 digits or more get here, so shift > 0.
    digits = divide_rounded(significand << shift, power_of_ten(-place));
  }
  if (place > kDecimals) return divide_rounded(digits, power_of_ten(place - kDecimals));
  return digits * power_of_ten(kDecimals - place);
}

std::string exponent_form(bool negative, Magnitude m, std::size_t width) {
  const Wide value = Wide{m.significand} << m.exponent;  // an integer below 2^127
  int exponent = digit_count(value) - 1;
  Wide digits = divide_rounded(value, power_of_ten(exponent + 1 - kSignificantDigits));
  if (digits == power_of_ten(kSignificantDigits)) {
    digits /= 10;
    ++exponent;
  }
  // width - 8 digits fill the field: sign, "d.", the rest, "E+", 4 digits.
  const std::size_t wanted = width < 8 ? 0 : width - 8;
  const int shown = static_cast<int>(std::clamp<std::size_t>(wanted, 2, kSignificantDigits));
  digits = divide_rounded(digits, power_of_ten(kSignificantDigits - shown));
  if (digits == power_of_ten(shown)) {
    digits /= 10;
    ++exponent;
  }
  const std::string d = decimal(digits);
  std::string text(1, negative ? '-' : ' ');
  text += d[0];
  text += '.';
  text.append(d, 1);
  text += "E+";
  const std::string e = std::to_string(exponent);  // 36 to 38
  text.append(4 - e.size(), '0');
  text += e;
  return right_aligned(std::move(text), width);
}

}  // namespace

std::string integer_field(std::int64_t value, std::size_t width) {
  return right_aligned(std::to_string(value), width);
}

std::string real_field(const Real48& value, std::size_t width) {
  const bool negative = value.is_negative();
  std::string text;
  if (!value.is_zero()) {
    const Magnitude m = magnitude_of(value);
    if (m.exponent + 39 >= kExponentFormFrom) return exponent_form(negative, m, width);
    const Wide hundredths = fixed_hundredths(m);
    text = decimal(hundredths / 100);
    const auto cents = static_cast<int>(hundredths % 100);
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    text += static_cast<char>('0' + cents % 10);
  } else {
    text = "0.00";
  }
  if (negative) text.insert(0, 1, '-');
  return right_aligned(std::move(text), width);
}

std::string data_line(int number, const Row& row) {
  return integer_field(number, kNumberWidth) + integer_field(row.level, kLevelWidth) +
         real_field(row.volume, kVolumeWidth) + real_field(row.area, kAreaWidth);
}

std::size_t report_row(const WorkingData& data, int number) {
  const bool falling = data.RowTable[1].level > data.RowTable[2].level;
  return static_cast<std::size_t>(falling ? kReportRows + 1 - number : number);
}

std::string report_text(const WorkingData& data) {
  const auto& table = data.RowTable;
  if (table.size() < static_cast<std::size_t>(kReportRows) + 1)
    throw std::logic_error("the report needs rows 1 to 20 of RowTable");
  constexpr std::string_view kLineEnd = "\r\n";
  std::string out;
  out.reserve(1200 + data.ReportLakeName.size());
  out += kTitleStart;
  out += data.ReportLakeName;
  if (data.RepeatNote) out += kRepeatNoteText;
  out += kLineEnd;
  out += kColumnHeader;
  out += kLineEnd;
  for (int number = 1; number <= kReportRows; ++number) {
    out += data_line(number, table[report_row(data, number)]);
    out += kLineEnd;
  }
  return out;
}

void WriteReport(const WorkingData& data, const Environment& environment, Window& window) {
  const std::optional<std::string> file = window.execute_save_dialog();
  if (!file) return;
  // The report never takes the place of the files it is made from.
  const DataFolder& folder = *environment.folder;
  environment.write_report(*file, report_text(data), {folder.path_of(kLakesFile), folder.path_of(kDatabaseFile)});
}

}  // namespace lakereport
