/*
 * Counts the bytes and block markers read from the data folder and shows them on a line of
 * standard error redrawn in place. Sources opened through the folder add to shared atomic counts,
 * which the line's own thread reads about every 100 ms, so a read takes no lock. Messages come
 * through the guard set here, which holds the line's mutex while it clears the line, writes and
 * draws again.
 */
#include "batch/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "batch/terminal_text.h"
#include "core/report_files/report_replace.h"
#include "core/system/lakereport.h"

namespace lakereport {

namespace {

using Clock = std::chrono::steady_clock;

// Counts the bytes of a source read for the first time, and the block
// markers among them when asked to.
class CountingSource : public ByteSource {
 public:
  CountingSource(std::unique_ptr<ByteSource> source, ProgressCounts& counts, bool blocks)
      : source_(std::move(source)), counts_(counts), blocks_(blocks) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    const long got = source_->read_at(dst, n, offset);
    if (got <= 0) return got;
    const std::uint64_t end = offset + static_cast<std::uint64_t>(got);
    if (end > counted_to_) {
      // Bytes below counted_to_ were counted before: with 100 counted, a read of 50 at offset 80
      // ends at 130 and adds 30, starting 20 bytes into dst.
      const std::uint64_t from = std::max(offset, counted_to_);
      if (blocks_) count_markers(dst + (from - offset), static_cast<std::size_t>(end - from), from == counted_to_);
      counts_.bytes_read.fetch_add(end - from, std::memory_order_relaxed);
      counted_to_ = end;
    }
    return got;
  }
  int close() override { return source_->close(); }

 private:
  // The lines that begin with "****" in `bytes`, which follow the bytes
  // counted before when `continues`.
  void count_markers(const char* bytes, std::size_t n, bool continues) {
    // The kept bytes are not neighbours of these, and joining them could make up a marker.
    if (!continues) tail_.clear();
    std::string_view text(bytes, n);
    long found = 0;
    // A marker may begin in the bytes before: those are kept in tail_.
    std::string joined = tail_ + std::string(text.substr(0, std::min<std::size_t>(n, 4)));
    // Only a marker that begins in the tail counts here; the next loop finds those that begin in
    // the new bytes. With "ab\n*" kept and "***x" read, the joined text has one at 2, within the 4
    // kept bytes.
    for (std::size_t at = joined.find("\n****"); at != std::string::npos && at < tail_.size();
         at = joined.find("\n****", at + 1))
      ++found;
    for (const char* p = bytes; (p = static_cast<const char*>(memmem(p, n - static_cast<std::size_t>(p - bytes), "\n****", 5))) != nullptr; ++p)
      ++found;
    tail_ = std::string(text.substr(n >= 4 ? n - 4 : 0));
    // A marker at the very start of the file has no line feed before it. read_at moves counted_to_
    // only after this call, so it is still 0 for the first bytes.
    if (counted_to_ == 0 && text.rfind("****", 0) == 0) ++found;
    counts_.blocks_reached.fetch_add(found, std::memory_order_relaxed);
  }

  std::unique_ptr<ByteSource> source_;
  ProgressCounts& counts_;
  bool blocks_;
  std::uint64_t counted_to_ = 0;
  std::string tail_;
};

// The columns of the terminal on standard error, 80 when it does not say.
std::size_t terminal_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void write_to_terminal(const std::string& text) { static_cast<void>(write_all(STDERR_FILENO, text, false)); }

}  // namespace

int CountingFolder::open(const std::string& name, std::unique_ptr<ByteSource>& out) const {
  const int code = DataFolder::open(name, out);
  if (code == 0 && out) out = std::make_unique<CountingSource>(std::move(out), counts_, counts_.count_blocks && name == kDatabaseFile);
  return code;
}

std::string byte_text(double bytes) {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  while (bytes >= 1000 && unit + 1 < std::size(kUnits)) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

bool ProgressLine::wanted(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

ProgressLine::ProgressLine(ProgressCounts& counts, bool shown, bool at_once, long total)
    : counts_(counts), active_(shown), total_(total) {
  show_from_ = start_ + (at_once ? Clock::duration::zero() : std::chrono::milliseconds(500));
  if (!active_) return;
  // The mutex is held while `write` runs, so the thread cannot draw in the middle of a message.
  // `write` must not itself go around the status line, as it would then wait for a lock its own
  // thread holds.
  set_status_line_guard([this](const std::function<void()>& write) {
    std::lock_guard lock(mutex_);
    clear_locked();
    write();
    if (!stop_ && Clock::now() >= show_from_) draw_locked();
  });
  if (at_once) {
    std::lock_guard lock(mutex_);
    draw_locked();
  }
  thread_ = std::thread([this] { run(); });
}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::set_done(long done) { done_.store(done, std::memory_order_relaxed); }

void ProgressLine::finish() {
  if (!active_) return;
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    stop_ = true;
    clear_locked();
  }
  wake_.notify_all();
  // Joined without the lock, because run must take the mutex again to see stop_ and end.
  thread_.join();
  set_status_line_guard(nullptr);
}

void ProgressLine::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, std::chrono::milliseconds(100));
    if (!stop_ && Clock::now() >= show_from_) draw_locked();
  }
}

void ProgressLine::draw_locked() {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const auto bytes = static_cast<double>(counts_.bytes_read.load(std::memory_order_relaxed));
  long done = done_.load(std::memory_order_relaxed);
  const long total = total_;
  // The block after the latest marker is not done yet: 4 markers reached show as 3 lakes. This
  // replaces the number from set_done.
  if (counts_.count_blocks) done = std::max(0L, counts_.blocks_reached.load(std::memory_order_relaxed) - 1);
  std::string text = "lakereport-batch: ";
  if (total > 0)
    text += std::to_string(std::min(done, total)) + " of " + std::to_string(total) + " lakes, ";
  text += byte_text(bytes) + " read";
  if (seconds > 0.05) text += ", " + byte_text(bytes / seconds) + "/s";
  // One column stays free: once the text wrapped to a second row, returning to the start of the
  // line would no longer reach its first row. The text is ASCII, so its bytes are its columns.
  text.resize(std::min(text.size(), terminal_columns() - 1));
  write_to_terminal("\r" + text + "\x1b[K");
  drawn_ = true;
}

void ProgressLine::clear_locked() {
  if (!drawn_) return;
  write_to_terminal("\r\x1b[K");
  drawn_ = false;
}

// `line` is kept by reference and must outlive the writer returned; the writer may be called
// repeatedly, as finishing again does nothing.
ReportWriter finishing_first(ProgressLine& line, ReportWriter write) {
  return [&line, write = std::move(write)](const std::string& file, std::string_view bytes,
                                           const std::vector<std::string>& inputs) {
    line.finish();
    write(file, bytes, inputs);
  };
}

namespace {

// The stream's descriptor and the end of its last line not yet written.
// Only whole lines reach the terminal, so that it is always at the start of
// a line when the progress line is drawn: a line that a buffer's end cut
// would be drawn over and then cleared with it.
struct LinesAround {
  int fd = -1;
  std::string tail;

  // Writes the tail and `lines` (nothing or lines ending in a line feed).
  int write(std::string_view lines) {
    int error = 0;
    // One call for both, so that no redraw comes between the tail and the rest of its line.
    write_around_status_line([&] {
      error = write_all(fd, tail, false);
      if (error == 0) error = write_all(fd, lines, false);
    });
    tail.clear();
    return error;
  }
};

}  // namespace

std::FILE* stream_around_status_line(int fd) {
  cookie_io_functions_t functions{};
  functions.write = [](void* cookie, const char* bytes, std::size_t n) -> ssize_t {
    auto& stream = *static_cast<LinesAround*>(cookie);
    const std::string_view text(bytes, n);
    // With "lake" kept and " 3\nlake 4" passed in, "lake 3\n" goes out and "lake 4" is kept until
    // its line feed or the close.
    const std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
      stream.tail.append(text);
      return static_cast<ssize_t>(n);
    }
    const int error = stream.write(text.substr(0, end + 1));
    stream.tail.assign(text.substr(end + 1));
    if (error == 0) return static_cast<ssize_t>(n);
    errno = -error;
    return -1;
  };
  functions.close = [](void* cookie) -> int {
    auto* stream = static_cast<LinesAround*>(cookie);
    // fclose passes on its buffer first, so what is left here is a last line without a line feed.
    const int error = stream->tail.empty() ? 0 : stream->write({});
    delete stream;
    if (error == 0) return 0;
    errno = -error;
    return -1;
  };
  auto* stream = new LinesAround{fd, {}};
  std::FILE* file = fopencookie(stream, "w", functions);
  if (file == nullptr) delete stream;
  return file;
}

}  // namespace lakereport
