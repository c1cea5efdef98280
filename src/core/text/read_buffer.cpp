/*
 * Keeps a window of the file in memory: refill moves the unread bytes to the front, reads new ones
 * behind them, and grows the buffer when the unread ones leave too little room. File offsets are
 * counted back from file_end_, which belongs to the byte at end_, so the two must change together.
 * A byte's index and its file offset stay equal modulo 64. A refill may move or replace the
 * buffer, so pointers taken earlier no longer hold.
 */
#include "core/text/read_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/text_bytes.h"
#include "core/rows/fast_rows.h"

namespace lakereport {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;
constexpr std::size_t kLineBytes = 64;  // a cache line
static_assert(kFastRowSlack <= kLineBytes);

// Where the byte at `offset` of the file goes in a buffer.
std::size_t place_of(std::uint64_t offset) { return static_cast<std::size_t>(offset % kLineBytes); }

}  // namespace

void ReadBuffer::FreeBytes::operator()(char* p) const { std::free(p); }

ReadBuffer::Bytes ReadBuffer::new_bytes(std::size_t capacity) {
  // Room for the slack is added and the sum rounded up, since aligned_alloc wants a multiple of
  // the alignment: 65536 gives 65600.
  const std::size_t size = (capacity + kLineBytes + kLineBytes - 1) / kLineBytes * kLineBytes;
  void* memory = std::aligned_alloc(kLineBytes, size);
  if (memory == nullptr) throw std::bad_alloc();
  std::memset(memory, 0, size);
  return Bytes(static_cast<char*>(memory));
}

ReadBuffer::ReadBuffer() : bytes_(new_bytes(kBufferSize)), capacity_(kBufferSize) {}
ReadBuffer::~ReadBuffer() = default;
ReadBuffer::ReadBuffer(ReadBuffer&&) noexcept = default;
ReadBuffer& ReadBuffer::operator=(ReadBuffer&&) noexcept = default;

void ReadBuffer::reset(std::uint64_t offset) {
  begin_ = end_ = kept_ = place_of(offset);
  file_end_ = offset;
  done_ = false;
  ctrl_z_ = false;
  errno_ = 0;
}

std::string_view ReadBuffer::refill(ByteSource& source) {
  if (done_) return {};
  const std::size_t unread = end_ - begin_;
  const std::size_t place = place_of(file_end_ - unread);
  // At least 64 bytes stay free to read into; a read of length 0 would pass for the end of the
  // file.
  if (place + unread + kLineBytes > capacity_) {
    grow(2 * capacity_);  // a full buffer has no room to read into
  } else if (begin_ != place) {
    // With the position at file offset 1000 the bytes go to index 40; the two ranges may overlap.
    std::memmove(bytes_.get() + place, bytes_.get() + begin_, unread);
    begin_ = place;
    end_ = place + unread;
  }
  kept_ = begin_;
  char* const dst = bytes_.get() + end_;
  const long got = source.read_at(dst, capacity_ - end_, file_end_);
  std::size_t fresh = 0;
  if (got <= 0) {
    if (got < 0) errno_ = static_cast<int>(-got);
    done_ = true;
  } else {
    fresh = static_cast<std::size_t>(got);
    if (const void* z = std::memchr(dst, kCtrlZ, fresh)) {
      // Ctrl-Z ends the file: nothing behind it is ever read.
      fresh = static_cast<std::size_t>(static_cast<const char*>(z) - dst);
      // file_end_ then stops at the Ctrl-Z's own offset.
      done_ = ctrl_z_ = true;
    }
  }
  end_ += fresh;
  file_end_ += fresh;
  std::memset(bytes_.get() + end_, 0, kFastRowSlack);  // what an end mark has behind it
  return {dst, fresh};
}

void ReadBuffer::grow(std::size_t capacity) {
  const std::size_t unread = end_ - begin_;
  const std::size_t place = place_of(file_end_ - unread);
  Bytes bigger = new_bytes(capacity);
  std::memcpy(bigger.get() + place, bytes_.get() + begin_, unread);
  bytes_ = std::move(bigger);
  capacity_ = capacity;
  begin_ = kept_ = place;
  end_ = place + unread;
}

int ReadBuffer::take_errno() {
  const int code = errno_;
  // done_ stays set, so the failed read is not tried again before a reset.
  errno_ = 0;
  return code;
}

bool ReadBuffer::unread_to(std::uint64_t offset) {
  if (offset < kept_from() || offset > this->offset()) return false;
  begin_ = end_ - static_cast<std::size_t>(file_end_ - offset);
  return true;
}

}  // namespace lakereport
