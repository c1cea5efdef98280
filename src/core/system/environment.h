// What a front end supplies to the handlers besides the window: the services
// they use. The working data (lakereport.h) hold the system's state; the
// environment holds where that state comes from and where it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_source.h"
#include "core/report_files/report_file.h"
#include "core/rows/row_observer.h"

namespace lakereport {

/// Milliseconds since midnight in Coordinated Universal Time: the seed of
/// the generator, 0 to 86 399 999.
std::uint32_t utc_milliseconds_since_midnight();

/// Writes a finished report to `file`, the name SaveDialog1 confirmed, never
/// over one of `inputs`, and raises the error of a failure, as
/// write_report_file does.
using ReportWriter =
    std::function<void(const std::string& file, std::string_view bytes, const std::vector<std::string>& inputs)>;

struct Environment {
  /// Where "lakes.lst" and "lake.dat" are opened: the folder the program
  /// started in, unless told otherwise.
  std::shared_ptr<const DataFolder> folder = std::make_shared<DataFolder>();
  /// The clock that seeds the generator at every create command.
  std::function<std::uint32_t()> seed_clock = utc_milliseconds_since_midnight;
  /// How WriteReport writes the report: to the named file.
  ReportWriter write_report = write_report_file;
  /// Sees every data row of the block that ReadLakeBlock reads; none when null.
  RowObserver* row_observer = nullptr;
};

}  // namespace lakereport
