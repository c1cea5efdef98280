// Fuzz target: start-up, a selection and the whole create command down to
// the report's bytes. The input is
//
//   1 byte   the item selected (-1 to 100)
//   4 bytes  the generator's seed, little-endian
//   2 bytes  the length L of "lakes.lst", little-endian (cut to what is left)
//   L bytes  "lakes.lst"
//   the rest "lake.dat"
//
// The save dialog answers /dev/null, so the report is written but kept
// nowhere; its bytes are report_text of the working data the command left.
// The report must have 22 lines with CR LF after each, the title of the lake
// chosen, the column header and twenty data lines whose fields give back the
// rows; the rows must be the block's as read, thinned to a subsequence that
// keeps the first and the last row, or padded with copies of the last row.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/system/lakereport.h"
#include "core/system/report.h"
#include "fuzz_support.h"

namespace lakereport::fuzzing {
namespace {

// The report's lines, each without its CR LF; empty when the text does not
// end with CR LF.
std::vector<std::string_view> report_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (!text.ends_with("\r\n")) return lines;
  while (!text.empty()) {
    const auto end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one real field of `width` from the front of `text` and checks it
// against `value`: blanks up to `width` unless the text is wider; then either
// [-]digits.dd, within half a hundredth of the value, or the exponent form
// (sign or blank, d.ddd, "E+", 4 digits) of exactly `width` characters from
// 2^120 on, within half a unit of its last digit.
bool real_field_matches(std::string_view& text, const Real48& value, std::size_t width) {
  const long double v = value.to_extended();
  const bool exponent_form = std::fabs(v) >= std::ldexp(1.0L, 120);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::size_t blanks = i;
  if (exponent_form) {
    if (width < 8 + 2) return false;
    const std::size_t shown = std::min<std::size_t>(width - 8, 18);
    if (text.size() < width) return false;
    const std::string_view field = text.substr(0, width);
    // sign, d, ".", shown - 1 digits, "E+", 4 digits
    if (field[0] != (value.is_negative() ? '-' : ' ') || field[2] != '.' || field.substr(3 + shown - 1, 2) != "E+")
      return false;
    for (std::size_t k = 1; k < width; ++k)
      if (k != 2 && (k < 3 + shown - 1 || k > 3 + shown) && !is_digit(field[k])) return false;
    const std::string number(field.substr(1));
    const long double printed = std::strtold(number.c_str(), nullptr);
    const long double unit = std::pow(10.0L, static_cast<long double>(std::stoi(number.substr(number.size() - 4))) -
                                                 static_cast<long double>(shown - 1));
    text.remove_prefix(width);
    return std::fabs(printed - std::fabs(v)) <= unit * 0.5000001L;
  }
  std::size_t j = i;
  const bool minus = j < text.size() && text[j] == '-';
  if (minus) ++j;
  const std::size_t digits_from = j;
  while (j < text.size() && is_digit(text[j])) ++j;
  if (j == digits_from || j + 3 > text.size() || text[j] != '.' || !is_digit(text[j + 1]) || !is_digit(text[j + 2]))
    return false;
  j += 3;
  const std::size_t length = j - blanks;
  if (blanks + length != std::max(width, length)) return false;  // right-aligned, widened only when needed
  if (minus != value.is_negative()) return false;
  const std::string number(text.substr(blanks, length));
  const long double printed = std::strtold(number.c_str(), nullptr);
  text.remove_prefix(j);
  // Half a hundredth, and the small error of taking 17 decimals or 18
  // significant digits first.
  return std::fabs(printed - v) <= 0.005L * (1 + 1e-12L) + std::fabs(v) * 1e-16L;
}

struct Run {
  WorkingData data;
  Environment environment;
  FakeWindow window;
  SeenRows seen;
  // RowTable as the block reader left it; for a long block, which leaves
  // slot 0 alone there, slot 0, the rows seen and an end row.
  std::vector<Row> block;
  bool block_read = false;
  std::vector<std::string> label7;
};

}  // namespace
}  // namespace lakereport::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lakereport;
  using namespace lakereport::fuzzing;
  const int index = take_item_index(data, size);
  const std::uint32_t seed = take_le(data, size, 4);
  const std::size_t list_length = std::min<std::size_t>(take_le(data, size, 2), size);
  auto folder = std::make_shared<MemoryFolder>();
  folder->files["lakes.lst"].assign(reinterpret_cast<const char*>(data), list_length);
  folder->files["lake.dat"].assign(reinterpret_cast<const char*>(data) + list_length, size - list_length);

  Run run;
  run.environment.folder = folder;
  run.environment.seed_clock = [seed] { return seed; };
  run.environment.row_observer = &run.seen;
  run.window.dialog_answers.push_back("/dev/null");
  // Label6 is set once the block has been read, before the rows are thinned.
  run.window.on_caption = [&run](Caption control, const std::string& text) {
    if (control == Caption::Label6) {
      run.block = run.data.RowTable;
      if (run.block.size() == 1) {
        run.block.insert(run.block.end(), run.seen.rows.begin(), run.seen.rows.end());
        run.block.push_back(Row{.level = -1, .volume = {}, .area = {}});
      }
      run.block_read = true;
    } else if (control == Caption::Label7 && run.label7.size() < 64) {
      run.label7.push_back(text);
    }
  };

  run_guarded(run.window, [&] { FormCreate(run.data, run.environment, run.window); });
  FUZZ_CHECK(run.window.error_reports.empty());
  FUZZ_CHECK(!run.window.items.empty() && run.window.items.size() <= static_cast<std::size_t>(kMaxLakes));
  run.window.messages.clear();
  run.window.item_index = index;
  run_guarded(run.window, [&] { ComboBox1Change(run.data, run.window); });
  const std::string chosen = index >= 0 && index < static_cast<int>(run.window.items.size())
                                 ? run.window.items[static_cast<std::size_t>(index)]
                                 : std::string();
  FUZZ_CHECK(run.data.ReportLakeName == chosen);
  run_guarded(run.window, [&] { Button1Click(run.data, run.environment, run.window); });

  const auto& w = run.window;
  if (w.dialogs_shown == 0) {
    // Ended before the report with one message or one error report.
    FUZZ_CHECK(w.messages.size() + w.error_reports.size() == 1);
    return 0;
  }
  FUZZ_CHECK(w.dialogs_shown == 1 && w.messages.empty() && w.error_reports.empty());
  FUZZ_CHECK(run.block_read);

  // The rows: the block as read, thinned or padded to twenty.
  const auto& rows = run.data.RowTable;
  FUZZ_CHECK(run.data.RowCount == kReportRows);
  FUZZ_CHECK(rows.size() >= static_cast<std::size_t>(kReportRows) + 1);
  const std::size_t n = run.block.size() - 2;
  if (n > static_cast<std::size_t>(kReportRows)) {
    FUZZ_CHECK(!run.data.RepeatNote);
    FUZZ_CHECK(rows[1] == run.block[1] && rows[kReportRows] == run.block[n]);
    std::size_t next = 1;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(kReportRows); ++i) {
      while (next <= n && !(run.block[next] == rows[i])) ++next;
      FUZZ_CHECK(next <= n);
      ++next;
    }
    // Label7 shows where the passes end, 20, once.
    FUZZ_CHECK(run.label7 == std::vector<std::string>{std::to_string(kReportRows)});
  } else {
    FUZZ_CHECK(run.data.RepeatNote == (n < static_cast<std::size_t>(kReportRows)));
    const Row last = n > 0 ? run.block[n] : Row{};
    for (std::size_t i = 1; i <= static_cast<std::size_t>(kReportRows); ++i)
      FUZZ_CHECK(rows[i] == (i <= n ? run.block[i] : last));
    FUZZ_CHECK(run.label7 == std::vector<std::string>{std::to_string(static_cast<long>(n) - 1)});
  }

  // The report.
  const std::string text = report_text(run.data);
  const auto lines = report_lines(text);
  FUZZ_CHECK(lines.size() == 2 + static_cast<std::size_t>(kReportRows));
  std::string title(kTitleStart);
  title += chosen;
  if (run.data.RepeatNote) title += kRepeatNoteText;
  FUZZ_CHECK(lines[0] == title);
  FUZZ_CHECK(lines[1] == kColumnHeader);
  const bool falling = rows[1].level > rows[2].level;
  for (int number = 1; number <= kReportRows; ++number) {
    const Row& row = rows[static_cast<std::size_t>(falling ? kReportRows + 1 - number : number)];
    std::string_view line = lines[static_cast<std::size_t>(number) + 1];
    // The number and the level fit their fields: levels of data rows have at
    // most 10 digits and no sign.
    FUZZ_CHECK(row.level >= 0);
    FUZZ_CHECK(line.size() >= kNumberWidth + kLevelWidth);
    const std::string number_text = std::to_string(number);
    const std::string level_text = std::to_string(row.level);
    FUZZ_CHECK(line.substr(0, kNumberWidth) == std::string(kNumberWidth - number_text.size(), ' ') + number_text);
    FUZZ_CHECK(line.substr(kNumberWidth, kLevelWidth) == std::string(kLevelWidth - level_text.size(), ' ') + level_text);
    line.remove_prefix(kNumberWidth + kLevelWidth);
    FUZZ_CHECK(real_field_matches(line, row.volume, kVolumeWidth));
    FUZZ_CHECK(real_field_matches(line, row.area, kAreaWidth));
    FUZZ_CHECK(line.empty());
  }
  return 0;
}
