// Reading the rows of a long block many at once. The buffered bytes (a
// window) are cut into parts at line ends, and the parts are read at the
// same time on several threads, each as if a row began where it begins.
// The parts are then taken in order for as long as each one ended where the
// next begins; where one did not, or stopped at a row it cannot read
// quickly, the step-by-step reading takes over. While a window is read, two
// threads read the next window from the file and one maps the memory that
// the table will grow into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "row.h"
#include "textfile.h"
#include "workers.h"

namespace lakereport {

class BulkRowReader {
 public:
  struct Settings {
    std::size_t first_window = std::size_t{1} << 19;    ///< bytes looked at once at first
    std::size_t largest_window = std::size_t{1} << 20;  ///< the window doubles up to this
    std::size_t smallest_part = std::size_t{1} << 15;   ///< fewer parts for a smaller window
    unsigned parts = 0;                                 ///< at most this many parts; 0: two per processor, up to 16
    unsigned first_pause = 64;                          ///< calls let pass after a window of few rows
  };

  explicit BulkRowReader(TextReader& file) : BulkRowReader(file, Settings()) {}
  BulkRowReader(TextReader& file, Settings settings);
  ~BulkRowReader();
  BulkRowReader(const BulkRowReader&) = delete;
  BulkRowReader& operator=(const BulkRowReader&) = delete;

  /// Appends to `rows` the rows that read_row would read next, for as long
  /// as they are usual rows (see read_usual_rows) whose level is not
  /// negative, and moves the reader behind them (and the blanks behind
  /// them); the row it stops in front of is left to read_row. It never lets
  /// `rows` grow beyond `most_rows`, and reads nothing while the reader
  /// holds a failure not yet raised. After a window that gave few rows it
  /// lets a number of calls pass at once (a pause that doubles each time).
  void read(std::vector<Row>& rows, std::size_t most_rows);

 private:
  struct Part {
    Row* storage = nullptr;  // room for `room` rows, touched only as far as written
    std::size_t room = 0;
    const char* begin = nullptr;
    const char* stop = nullptr;
    UsualRows read;
  };
  void make_room(Part& part, std::size_t rows);

  TextReader& file_;
  Settings settings_;
  std::size_t window_;
  unsigned pause_;
  unsigned paused_calls_ = 0;
  std::size_t rows_per_mebibyte_;  // in the last window
  std::vector<Part> parts_;
};

}  // namespace lakereport
