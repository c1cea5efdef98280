#include "batch/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "batch/level_table.h"
#include "batch/near_words.h"
#include "batch/plot.h"
#include "batch/terminal_text.h"
#include "core/base/file_errors.h"
#include "core/base/own_descriptors.h"
#include "core/display/version_text.h"
#include "core/system/lakereport.h"

namespace lakereport {

namespace {

constexpr const char* kProgram = "lakereport-batch";

constexpr const char* kSynopsis = R"(Usage:
  lakereport-batch [--dir DIR] --lake N|NAME [--seed S] [--out FILE] [--plot PICTURE]
                   [--format text|csv|json] [--quiet]
  lakereport-batch [--dir DIR] --all [--seed S] --out-dir DIR [--plot-format svg|png|pdf]
                   [--format text|csv|json] [--quiet]
  lakereport-batch [--dir DIR] --lake N|NAME --at LEVEL[,LEVEL...]|--table FROM:TO:STEP
                   [--out FILE] [--format text|csv|json]
  lakereport-batch [--dir DIR] --check [--lake N|NAME] [--format text|json] [--quiet]
  lakereport-batch --help | --version)";

constexpr const char* kDescription = R"(Writes the twenty-row report of one lake, or of every lake, as the lakereport window does.

Files (read from DIR, by default the current directory):
  lakes.lst   the lake list, one name a line; line N names lake N
  lake.dat    the database: after the N-th line that begins with "****" comes
              the block of lake N, rows of level, volume and area up to an end
              row whose level is negative
Lines end with CR LF. The report has 22 lines with CR LF after each.

--check writes no report: it reads both files as the create command does and
lists every problem of every lake (or of lake N) on standard output, one line
each in file order, then a summary. An error would end the create command of
its lake; a warning lets the report be written but makes it suspect (levels
out of order, volume or area against the level, negative values, a row spread
over lines, blocks beyond the list, long names). For example:
  lake.dat:10: warning: the row is spread over 2 lines
  lake.dat:18: error: "12,5" is not a volume: Invalid numeric input
  1 error, 1 warning in 4 lakes

The picture (--plot, --plot-format) shows the block's area-capacity curves:
level (m) up, volume (mln. m^3) on the lower scale, area (thousand m^2) on
the upper one, with the report's twenty rows marked.

Where standard error is a terminal, a progress line shows the lakes done, the
bytes read and the rate of --all, of --check and of a block that takes a while.
--all ends with a summary on standard error: the reports written, and the lakes
that failed by number and name. Without --seed, the seed the clock gave is said
on standard error (in the JSON report it is a field). --quiet leaves these out.

--format csv writes the header "level,volume,area" and the twenty rows with LF
line ends, every value exact (the shortest decimal that reads back to the same
stored value); --format json one object with the lake, its name, the rows read,
whether the last row was repeated, the seed and the twenty rows.

--at and --table write, instead of the report, the volume and the area at
levels in metres (decimals allowed), interpolated linearly in double precision
between the two rows of the whole block that bracket each level. A level
outside the block's range, or a block whose levels do not strictly fall or
rise, is refused (exit 1) and nothing is written.

--check --format json writes JSON Lines: one object a finding (file, line,
severity, message), then one summary object (errors, warnings, lakes).)";

constexpr const char* kExitStatus = R"(Exit status:
  0  every report asked for was written (--check: no error was found)
  1  a lake's command ended with a message or an error (nothing written for it;
     --check: an error was found)
  2  usage error)";

// Option lines as "-l, --lake N|NAME  the lake ...": the names and the value,
// nothing of the parser's own.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(26); }
  // The help text opens with the synopsis, which is the usage: the parser's
  // one-line usage would only repeat it.
  std::string make_usage(const CLI::App*, std::string) const override { return {}; }
  std::string make_option_name(const CLI::Option* option, bool) const override {
    std::string name = option->get_snames().empty() ? "    " : "-" + option->get_snames().front() + ", ";
    return name + "--" + option->get_lnames().front();
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_option_text().empty() ? std::string() : " " + option->get_option_text();
  }
};

// An option's number: decimal digits alone, from `low` to `high`. Leading
// zeros count for nothing ("010" is ten, not an octal eight); a sign, a blank,
// "0x" or an exponent is refused with one line that says what is accepted.
// The value is passed on without its leading zeros.
CLI::Validator decimal_number(std::uint64_t low, std::uint64_t high, const std::string& what) {
  const std::string accepted = what + " from " + std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [low, high, accepted](std::string& text) -> std::string {
        const std::string refusal = "\"" + text + "\" is not " + accepted;
        if (text.empty()) return refusal;
        const std::size_t first = text.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : text.substr(first);
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc{} || end != digits.data() + digits.size() || value < low || value > high) return refusal;
        text = digits;
        return {};
      },
      accepted);
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// --lake: a text of digits alone is the lake's number; anything else but an
// empty text is (a part of) its name.
CLI::Validator lake_number_or_name() {
  const CLI::Validator number = decimal_number(1, kMaxLakes, "a lake number");
  return CLI::Validator(
      [number](std::string& text) -> std::string {
        if (!all_digits(text) && !text.empty()) return {};
        return number(text);
      },
      "");
}

std::uint64_t number_of(const std::string& digits) {
  std::uint64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// Two options that go together only one way: `needs` says that `option`
// is given only with `other`, otherwise the two are never given together.
struct Pairing {
  const char* option;
  const char* other;
  bool needs;
};

constexpr Pairing kPairings[] = {
    {"--lake", "--all", false},    {"--all", "--out-dir", true},      {"--out-dir", "--all", true},
    {"--out", "--all", false},     {"--plot", "--lake", true},        {"--plot-format", "--all", true},
    {"--check", "--all", false},   {"--check", "--out", false},       {"--check", "--seed", false},
    {"--check", "--plot", false},  {"--check", "--out-dir", false},
    {"--at", "--table", false},    {"--at", "--lake", true},           {"--table", "--lake", true},
    {"--at", "--plot", false},     {"--table", "--plot", false},       {"--check", "--at", false},
    {"--check", "--table", false},
};

// What is wrong with the folder `dir` (empty: the working folder), in the
// window's words, or nothing. A folder that cannot be looked at for
// another reason (permission) is left to the opening of its files.
std::string folder_problem(const std::string& dir) {
  if (dir.empty()) {
    char here[2];
    if (getcwd(here, sizeof here) == nullptr && errno == ENOENT) return "the working folder no longer exists";
    return {};
  }
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? dir + ": no such folder" : "";
  return S_ISDIR(info.st_mode) ? "" : dir + ": not a folder";
}

// The options of the command line that CLI11 left over: unknown options
// and arguments that belong to no option, said in plain words.
// `lake_name` is the name given to --lake, if any: a leftover word may be
// the rest of it.
std::string leftover_problem(const std::vector<std::string>& leftovers, const std::vector<std::string>& long_names,
                             const std::string& lake_name) {
  for (const auto& word : leftovers) {
    if (word == "--") continue;
    if (word.size() > 1 && word[0] == '-') {
      std::string text = "unknown option " + word;
      if (word.rfind("--", 0) == 0) {
        const std::vector<std::string> near = near_words(word.substr(0, word.find('=')), long_names);
        for (std::size_t i = 0; i < near.size(); ++i)
          text += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
        if (!near.empty()) text += "?";
      }
      return text;
    }
    std::string text = "unexpected argument \"" + word + "\"";
    if (!lake_name.empty()) text += " (a name with blanks is given in quotes: --lake \"" + lake_name + " " + word + "\")";
    return text;
  }
  return {};
}

// The command line with each option of `valued_names` (long names, "--out")
// given an empty value by "=" (`--out=`)
// split into the option and an empty argument: the parser would otherwise
// take the next argument as its value (`--out= --quiet` would write a file
// named "--quiet"). Nothing after "--" is touched.
std::vector<std::string> with_empty_values_apart(int argc, char** argv, const std::vector<std::string>& valued_names) {
  std::vector<std::string> args;
  bool options_end = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i > 0 && !options_end && arg.ends_with('=') &&
        std::find(valued_names.begin(), valued_names.end(), arg.substr(0, arg.size() - 1)) != valued_names.end()) {
      args.emplace_back(arg.substr(0, arg.size() - 1));
      args.emplace_back();
      continue;
    }
    if (arg == "--") options_end = true;
    args.emplace_back(arg);
  }
  return args;
}

// --help, --version: `text` on standard output. 0, or 1 when it cannot be
// written (standard output closed, full or a pipe nobody reads), which is
// said on standard error, naming it as `what`.
int print_asked_text(const std::string& text, const char* what) {
  std::string problem;
  if (closed_descriptor_named("/dev/stdout") == 1)
    problem = closed_descriptor_text(1);
  else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    problem = write_error_text(errno);
  if (problem.empty()) return 0;
  print_error_line(std::string(kProgram) + ": cannot write " + what + ": " + problem);
  return 1;
}

}  // namespace

int usage_error(const std::string& text) {
  print_error_line(std::string(kProgram) + ": " + text);
  std::cerr << kSynopsis << "\nRun with --help for more.\n";
  return 2;
}

std::variant<Options, int> read_options(int argc, char** argv) {
  CLI::App app(std::string(kSynopsis) + "\n\n" + kDescription, kProgram);
  app.formatter(std::make_shared<HelpFormatter>());
  app.footer(kExitStatus);
  app.allow_extras();
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("-V,--version", version_text(kProgram), "print the version and the licence, and exit");

  // Every option that takes a value keeps each value given, so that one
  // given twice is said in words rather than taken or refused by the parser.
  struct Valued {
    std::vector<std::string> values;
    CLI::Option* option = nullptr;
  };
  Valued dir, lake, seed, out, out_dir, plot, plot_format, format, at, table;
  const auto valued = [&app](Valued& v, const char* names, const char* value, const char* help) -> CLI::Option* {
    v.option = app.add_option(names, v.values, help)
                   ->option_text(value)
                   ->expected(1)
                   ->allow_extra_args(false)
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return v.option;
  };
  Options options;
  valued(dir, "-d,--dir", "DIR", "folder of lakes.lst and lake.dat (default: the current directory)");
  valued(lake, "-l,--lake", "N|NAME", "the lake on line N of lakes.lst (1 is the first), or the one of that name")
      ->transform(lake_number_or_name());
  app.add_flag("-a,--all", options.all, "one report for each lake of lakes.lst");
  app.add_flag("-c,--check", options.check, "check the files of every lake (or of one) and write no report");
  valued(seed, "-s,--seed", "S", "state of the random generator before the first draw (default: the clock)")
      ->transform(decimal_number(0, 4294967295, "a seed"));
  valued(out, "-o,--out", "FILE", "report file, - for standard output (the default)");
  valued(out_dir, "--out-dir", "DIR", "folder for lake-001.txt, lake-002.txt, ... (created when missing)");
  valued(plot, "-p,--plot", "PICTURE", "also a picture of the lake's block: FILE.svg, FILE.png or FILE.pdf")
      ->check(CLI::Validator(
          [](const std::string& name) {
            return picture_format_of(name) ? std::string() : "the picture's name must end in .svg, .png or .pdf";
          },
          "", "picture name"));
  valued(plot_format, "--plot-format", "svg|png|pdf", "also a picture of each block: lake-001.svg, ... (or png, pdf)")
      ->check(CLI::IsMember({"svg", "png", "pdf"}));
  valued(format, "--format", "text|csv|json", "the report as text (the 22 lines), CSV or JSON, every value exact")
      ->check(CLI::Validator(
          [](const std::string& name) {
            return name == "text" || name == "csv" || name == "json"
                       ? std::string()
                       : "\"" + name + "\" is not a format: text, csv or json";
          },
          "", "format"));
  valued(at, "--at", "LEVEL[,LEVEL...]",
         "instead of the report, the volume and area at each level (m), interpolated between the block's rows");
  valued(table, "--table", "FROM:TO:STEP", "the same at the levels from FROM to TO every STEP (m)");
  app.add_flag("-q,--quiet", options.quiet, "no progress line, no summary of --all, no seed said");

  std::vector<std::string> valued_names;
  for (const Valued* v : {&dir, &lake, &seed, &out, &out_dir, &plot, &plot_format, &format, &at, &table})
    valued_names.push_back("--" + v->option->get_lnames().front());
  std::vector<std::string> args = with_empty_values_apart(argc, argv, valued_names);
  std::vector<char*> arg_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  try {
    app.parse(static_cast<int>(arg_pointers.size()), arg_pointers.data());
  } catch (const CLI::CallForHelp&) {
    return print_asked_text(app.help(), "the help");
  } catch (const CLI::CallForVersion& e) {
    return print_asked_text(e.what(), "the version");
  } catch (const CLI::ArgumentMismatch& e) {
    // The only mismatch left is an option without its value.
    const std::string what = e.what();
    const std::string name = what.substr(0, what.find(':'));
    const CLI::Option* option = app.get_option_no_throw(name);
    return usage_error(name + " needs a value" + (option ? ": " + option->get_option_text() : std::string()));
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }

  std::vector<std::string> long_names;
  for (const CLI::Option* option : app.get_options()) long_names.push_back("--" + option->get_lnames().front());
  const std::string lake_name = lake.values.size() == 1 && !all_digits(lake.values[0]) ? lake.values[0] : "";
  const std::string leftover = leftover_problem(app.remaining(), long_names, lake_name);
  if (!leftover.empty()) return usage_error(leftover);

  for (const Valued* v : {&dir, &lake, &seed, &out, &out_dir, &plot, &plot_format, &format, &at, &table}) {
    if (v->values.size() < 2) continue;
    std::string given;
    for (const auto& value : v->values) given += (given.empty() ? "" : ", ") + ("\"" + value + "\"");
    const std::size_t times = v->values.size();
    return usage_error(v->option->get_name() + " is given " + (times == 2 ? "twice" : std::to_string(times) + " times") +
                       " (" + given + "): give it once");
  }
  const auto given = [&app](const std::string& name) { return app.get_option(name)->count() > 0; };
  if (!given("--lake") && !given("--all") && !given("--check")) return usage_error("give --lake, --all or --check");
  for (const Pairing& p : kPairings) {
    if (!given(p.option) || given(p.other) != !p.needs) continue;
    return usage_error(p.needs ? std::string(p.option) + " needs " + p.other
                               : std::string(p.option) + " and " + p.other + " cannot be given together");
  }

  if (given("--check") && !format.values.empty() && format.values[0] == "csv")
    return usage_error("--check writes its findings as text or json, not csv");
  const auto value = [](const Valued& v, std::string fallback = {}) { return v.values.empty() ? fallback : v.values[0]; };
  for (const Valued* v : {&dir, &out_dir})
    if (!v->values.empty() && v->values[0].empty()) return usage_error(v->option->get_name() + ": the folder name is empty");
  options.dir = value(dir);
  const std::string lake_text = value(lake);
  if (all_digits(lake_text))
    options.lake = static_cast<int>(number_of(lake_text));
  else
    options.lake_name = lake_text;
  if (!seed.values.empty()) options.seed = number_of(seed.values[0]);
  options.out = value(out, "-");
  options.out_dir = value(out_dir);
  options.plot = value(plot);
  options.plot_format = value(plot_format);
  options.format = value(format, "text");
  std::string refusal;
  if (!at.values.empty()) options.levels = levels_at(at.values[0], refusal);
  if (!table.values.empty()) options.levels = levels_of_table(table.values[0], refusal);
  if (!refusal.empty()) return usage_error((at.values.empty() ? "--table: " : "--at: ") + refusal);
  if (const std::string problem = folder_problem(options.dir); !problem.empty()) {
    print_error_line(std::string(kProgram) + ": " + problem);
    return 2;
  }
  return options;
}

}  // namespace lakereport
