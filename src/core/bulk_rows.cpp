#include "bulk_rows.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace lakereport {

namespace {

// The shortest row: three one-byte tokens, two blanks between and a CR.
constexpr std::size_t kShortestRow = 6;
constexpr unsigned kMostThreads = 8;  // that read parts
constexpr unsigned kLongestPause = 1U << 16;
constexpr std::size_t kUsualRowBytes = 32;  // a guess before the first window
constexpr unsigned kReadPieces = 2;  // threads that read the next window

// Has the kernel map the whole pages of [p, p + bytes) for writing, as
// writing them would, but without a fault for every page. Changes no byte.
void map_for_writing(void* p, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
  // A kernel without it refuses; the pages are then mapped by the writing.
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace

BulkRowReader::BulkRowReader(TextReader& file, Settings settings)
    : file_(file),
      settings_(settings),
      window_(settings.first_window),
      pause_(settings.first_pause),
      rows_per_mebibyte_((std::size_t{1} << 20) / kUsualRowBytes) {
  // Two parts a thread: a thread that starts late or runs slow (these are
  // shared machines) then holds up the window less.
  if (settings_.parts == 0) settings_.parts = 2 * std::min(usable_processors(), kMostThreads);
  settings_.largest_window = std::max(settings_.largest_window, settings_.first_window);
  settings_.smallest_part = std::max<std::size_t>(settings_.smallest_part, 1);
}

BulkRowReader::~BulkRowReader() {
  for (Part& part : parts_) std::free(part.storage);
}

void BulkRowReader::make_room(Part& part, std::size_t rows) {
  if (part.room >= rows) return;
  // With room to spare, so that windows of about the same size fit.
  rows += rows / 4;
  std::free(part.storage);
  part.storage = nullptr;
  part.room = 0;
  void* memory = std::malloc(rows * sizeof(Row));
  if (memory == nullptr) throw std::bad_alloc();
  part.storage = static_cast<Row*>(memory);
  part.room = rows;
}

void BulkRowReader::read(std::vector<Row>& rows, std::size_t most_rows) {
  if (paused_calls_ > 0) {
    --paused_calls_;
    return;
  }
  // A failure not yet raised is raised by the next checked step, as if no
  // row had been read in between.
  if (file_.failing()) return;
  // The bytes read ahead in the last call are mostly there already.
  const std::string_view window = file_.window(window_ / 2);
  if (window.empty()) return;
  const char* const base = window.data();
  const char* const limit = base + window.size();
  const auto count =
      static_cast<unsigned>(std::clamp<std::size_t>(window.size() / settings_.smallest_part, 1, settings_.parts));
  // No more rows than this can begin in the window.
  if (rows.size() > most_rows || most_rows - rows.size() < window.size() / kShortestRow + count) return;

  // Part k begins at the first line start at or behind k / count of the
  // window, where reading a row would begin if a row ended there.
  if (parts_.size() < count) parts_.resize(count);
  const char* begin = base;
  for (unsigned k = 0; k < count; ++k) {
    Part& part = parts_[k];
    const char* stop = limit;
    if (k + 1 < count) {
      const char* from = std::max(begin, base + window.size() / count * (k + 1));
      if (const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(limit - from))) {
        stop = static_cast<const char*>(cr) + 1;
        if (stop < limit && *stop == '\n') ++stop;
      }
    }
    part.begin = begin;
    part.stop = stop;
    make_room(part, static_cast<std::size_t>(stop - begin) / kShortestRow + 1);
    begin = stop;
  }

  // The job: the parts, the mapping of the table's memory that their rows
  // are likely to fill (as far as the table has room), and the reading of
  // the next window (in pieces where the file allows), which is twice as
  // big as this one up to the largest.
  const std::size_t expected = window.size() * rows_per_mebibyte_ >> 20;
  if (rows.capacity() - rows.size() < expected) rows.reserve(std::max(rows.size() + expected, 2 * rows.capacity()));
  Row* const fresh = rows.data() + rows.size();
  const std::size_t next_window = std::min(window_ * 2, settings_.largest_window);
  const unsigned pieces = count == 1 ? 0 : file_.start_read_ahead(next_window, kReadPieces);
  auto read_part = [&](unsigned k) {
    Part& part = parts_[k];
    part.read = read_usual_rows(part.begin, part.stop, limit, part.storage, part.room);
  };
  if (count == 1) {
    read_part(0);
  } else {
    // The pieces of the next window and the mapping come first, so that
    // they start at once.
    const std::function<void(unsigned)> task = [&](unsigned k) {
      if (k < pieces) {
        file_.read_ahead_piece(k);
      } else if (k == pieces) {
        map_for_writing(fresh, expected * sizeof(Row));
      } else {
        read_part(k - pieces - 1);
      }
    };
    Workers::shared(std::min(usable_processors(), kMostThreads) + kReadPieces).run(pieces + 1 + count, task);
    if (pieces > 0) file_.finish_read_ahead();
  }

  // A part is right when it began where the rows in front of it ended.
  const std::size_t rows_before = rows.size();
  const char* position = base;
  long line_ends = 0;
  bool whole = true;
  for (unsigned k = 0; k < count; ++k) {
    const Part& part = parts_[k];
    rows.insert(rows.end(), part.storage, part.storage + part.read.count);
    position = part.read.end;
    line_ends += part.read.line_ends;
    if (part.read.stopped || position > part.stop) {
      whole = false;
      break;
    }
    // Only blanks are left in front of the next part.
    line_ends += count_carriage_returns(position, static_cast<std::size_t>(part.stop - position));
    position = part.stop;
  }
  const auto consumed = static_cast<std::size_t>(position - base);
  file_.advance(consumed, line_ends);
  if (consumed > 0) rows_per_mebibyte_ = ((rows.size() - rows_before) << 20) / consumed;

  if (whole || 2 * consumed >= window.size()) {
    window_ = next_window;
    pause_ = settings_.first_pause;
  } else {
    window_ = settings_.first_window;
    paused_calls_ = pause_;
    pause_ = std::min(pause_ * 2, kLongestPause);
  }
}

}  // namespace lakereport
