// lakereport-batch's command line: its options, their help, and the
// usage errors said in plain words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lakereport {

struct Options {
  std::string dir;
  /// The lake given to --lake by its number, 0 when none was or a name was.
  int lake = 0;
  /// The lake given to --lake by (a part of) its name in lakes.lst.
  std::string lake_name;
  bool all = false;
  bool check = false;
  bool quiet = false;
  std::optional<std::uint64_t> seed;
  std::string out = "-";
  std::string out_dir;
  std::string plot;
  std::string plot_format;
  /// The format of the reports: "text", "csv" or "json".
  std::string format = "text";
  /// The levels of --at or --table, whose interpolated values are written
  /// instead of the report; none when neither is given.
  std::vector<double> levels;

  bool lake_given() const { return lake != 0 || !lake_name.empty(); }
};

/// Reads the command line. Returns the options, or the exit status when the
/// program ends here: 0 after --help or --version (printed on standard
/// output), 2 after a usage error (said on standard error with the
/// synopsis). A --dir, or a working folder, that does not exist or is not a
/// folder is a usage error.
std::variant<Options, int> read_options(int argc, char** argv);

/// The usage error `text`, said on standard error as the command line's
/// errors are, with the synopsis. Returns 2, the exit status.
int usage_error(const std::string& text);

}  // namespace lakereport
