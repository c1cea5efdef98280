// The progress line of lakereport-batch on a terminal: the lakes done of
// all, the bytes read and the rate, redrawn in place on standard error and
// cleared at the end; and the folder whose files count the bytes read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/byte_source.h"
#include "core/system/environment.h"

namespace lakereport {

/// What the progress line shows, written by the command as it goes and read
/// by the line's own thread.
struct ProgressCounts {
  std::atomic<std::uint64_t> bytes_read{0};
  /// Lines of "lake.dat" that begin with "****" read so far; counted only
  /// when `count_blocks` is set.
  std::atomic<long> blocks_reached{0};
  bool count_blocks = false;
};

/// The data folder, its sources counting into `counts` every byte read for
/// the first time (a stretch read again counts once).
class CountingFolder : public DataFolder {
 public:
  CountingFolder(std::string dir, ProgressCounts& counts) : DataFolder(std::move(dir)), counts_(counts) {}
  int open(const std::string& name, std::unique_ptr<ByteSource>& out) const override;

 private:
  ProgressCounts& counts_;
};

/// The kB, MB or GB of `bytes`, as "1.5 MB" (powers of 1000).
std::string byte_text(double bytes);

/// A progress line drawn on standard error while the object lives, when
/// `shown`: at once when `at_once`, otherwise only after half a second (a
/// block read quickly shows nothing), with `total` lakes to do (none: only
/// the bytes are shown). Messages written with print_error_line meanwhile
/// clear it first.
class ProgressLine {
 public:
  ProgressLine(ProgressCounts& counts, bool shown, bool at_once, long total);
  /// Whether a line is to be shown: standard error is a terminal and not `quiet`.
  static bool wanted(bool quiet);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// Whether the line is drawn at all.
  bool active() const { return active_; }
  /// The lakes done: shown as "3 of 6 lakes".
  void set_done(long done);
  /// Clears the line for good.
  void finish();

 private:
  void run();
  void draw_locked();
  void clear_locked();

  ProgressCounts& counts_;
  bool active_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point show_from_;
  std::atomic<long> done_{0};
  long total_ = 0;
  std::mutex mutex_;  // the terminal's last line, and `stop_`
  std::condition_variable wake_;
  bool stop_ = false;
  bool drawn_ = false;
  std::thread thread_;
};

/// `write`, after `line` is finished for good (cleared): for what may be
/// written to the terminal the line is on.
ReportWriter finishing_first(ProgressLine& line, ReportWriter write);

/// A stream that writes to descriptor `fd` around the progress line (for
/// findings written to a terminal that the line shares), or null when it
/// cannot be made. Closing it leaves `fd` open.
std::FILE* stream_around_status_line(int fd);

}  // namespace lakereport
