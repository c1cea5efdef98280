// The bytes of a file as the text reader holds them: read forward in large
// blocks into one buffer, and the reading position in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/base/byte_source.h"

namespace lakereport {

/// A buffer of a file's bytes and the reading position in it. A byte of
/// the file sits at the same place in a cache line of the buffer as in one
/// of the file: copying from the file into a buffer is then several times
/// quicker on some processors. Behind the bytes buffered lie kFastRowSlack
/// readable bytes of zeros (for the fast row path's end mark and its loads).
class ReadBuffer {
 public:
  ReadBuffer();
  ~ReadBuffer();
  ReadBuffer(ReadBuffer&&) noexcept;
  ReadBuffer& operator=(ReadBuffer&&) noexcept;

  /// Nothing buffered, the reading position at `offset` of the file.
  void reset(std::uint64_t offset);
  /// Reads from `source` as many bytes as fit behind the buffered ones,
  /// keeping those from the position on (the buffer grows when it is full
  /// of them). A Ctrl-Z and everything behind it are not kept. The bytes
  /// read; none when nothing came: the source is then done (at its end, at
  /// a Ctrl-Z, or on a failure, kept until take_errno).
  std::string_view refill(ByteSource& source);
  /// No more bytes will come.
  bool done() const { return done_; }
  /// The bytes ended at a Ctrl-Z, and the position is there.
  bool at_ctrl_z() const { return ctrl_z_ && begin_ == end_; }
  /// The errno of the failure that ended the bytes, once; 0 for none.
  int take_errno();

  /// The byte at the reading position, and the end of the bytes buffered.
  const char* position() const { return bytes_.get() + begin_; }
  const char* end() const { return bytes_.get() + end_; }
  /// The bytes from the position to the end.
  std::size_t size() const { return end_ - begin_; }
  /// Moves the position `n` bytes on (at most size()), or to `p` (from
  /// the position to the end).
  void skip(std::size_t n) { begin_ += n; }
  void move_to(const char* p) { begin_ = static_cast<std::size_t>(p - bytes_.get()); }
  /// The end of the bytes, writable: where the fast row path puts its end
  /// mark, with kFastRowSlack bytes behind it.
  char* end_mark() { return bytes_.get() + end_; }

  /// The file offset of the position, and of the end.
  std::uint64_t offset() const { return file_end_ - (end_ - begin_); }
  std::uint64_t end_offset() const { return file_end_; }
  /// The file's bytes still buffered: those from the position of the last
  /// refill on (at least), up to the end.
  std::string_view kept() const { return {bytes_.get() + kept_, end_ - kept_}; }
  std::uint64_t kept_from() const { return file_end_ - (end_ - kept_); }
  /// Moves the position back to `offset`, in the bytes kept: false, with
  /// nothing moved, when they do not hold it.
  bool unread_to(std::uint64_t offset);

 private:
  struct FreeBytes {
    void operator()(char* p) const;
  };
  using Bytes = std::unique_ptr<char[], FreeBytes>;
  // A buffer for `capacity` bytes and the slack behind them, all zero.
  static Bytes new_bytes(std::size_t capacity);
  void grow(std::size_t capacity);  // keeps the bytes from the position on

  Bytes bytes_;
  std::size_t capacity_;        // bytes the buffer holds, the slack behind not counted
  std::uint64_t file_end_ = 0;  // the file offset of the byte at end_
  std::size_t kept_ = 0;        // the first byte of the file's still in the buffer
  std::size_t begin_ = 0;       // the reading position
  std::size_t end_ = 0;         // the end of the bytes buffered
  bool done_ = false;
  bool ctrl_z_ = false;  // the bytes ended at a Ctrl-Z
  int errno_ = 0;        // the failure that ended them, until taken
};

}  // namespace lakereport
