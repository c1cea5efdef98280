// What the fuzz targets share: a check that stops the run with a message, a
// data folder that serves the fuzzer's bytes from memory (whole or in short
// reads, so that every buffer boundary of the text reader gets hit), and a
// window that records only what the targets look at.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lakereport.h"

namespace lakereport::fuzzing {

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::lakereport::fuzzing::check_failed(#condition, __FILE__, __LINE__))

/// Serves its bytes at most `chunk` at a time.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    const std::size_t from = std::min(bytes_.size(), static_cast<std::size_t>(offset));
    const std::size_t take = std::min({n, chunk_, bytes_.size() - from});
    std::memcpy(dst, bytes_.data() + from, take);
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
};

/// A data folder of files in memory. `chunk` 0 serves each read whole;
/// otherwise a read gives at most `chunk` bytes. A missing name is "File not
/// found".
class FuzzFolder : public DataFolder {
 public:
  std::map<std::string, std::string> files;
  std::size_t chunk = 0;

  int open(const std::string& name, std::unique_ptr<ByteSource>& out) const override {
    const auto it = files.find(name);
    if (it == files.end()) return kFileNotFound;
    if (chunk == 0)
      out = memory_source(it->second);
    else
      out = std::make_unique<ChunkedSource>(it->second, chunk);
    return kOk;
  }
};

/// The window of a fuzz run. Captions keep their last value; `on_caption`
/// sees every one as it is set.
class FuzzWindow : public Window {
 public:
  int item_index = -1;
  std::vector<std::string> items;
  std::map<Caption, std::string> captions;
  bool label5_visible = false;
  std::vector<std::string> messages;
  std::vector<FilePlace> message_places;
  std::vector<std::string> errors;
  std::vector<FilePlace> error_places;
  std::optional<std::string> dialog_answer;
  int dialogs = 0;
  std::function<void(Caption, const std::string&)> on_caption;

  int combo_item_index() override { return item_index; }
  void append_combo_item(const std::string& text) override { items.push_back(text); }
  void set_caption(Caption control, const std::string& text) override {
    if (on_caption) on_caption(control, text);
    captions[control] = text;
  }
  void show_label5() override { label5_visible = true; }
  std::optional<std::string> execute_save_dialog() override {
    ++dialogs;
    return dialog_answer;
  }
  void show_message(const std::string& text, const FilePlace& place) override {
    messages.push_back(text);
    message_places.push_back(place);
  }
  void show_error_report(const std::string& text, const FilePlace& place) override {
    errors.push_back(text);
    error_places.push_back(place);
  }
};

inline bool same_place(const FilePlace& a, const FilePlace& b) { return a.file == b.file && a.line == b.line; }

inline bool same_places(const std::vector<FilePlace>& a, const std::vector<FilePlace>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_place);
}

/// A 6-byte real is either zero, stored as six zero bytes, or has a non-zero
/// exponent byte.
inline bool well_formed(const Real48& r) {
  const auto& b = r.bytes();
  return b[0] != 0 || std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

/// Reads a little-endian number of `n` bytes from the front of the input.
inline std::uint32_t take_le(const std::uint8_t*& data, std::size_t& size, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n && size > 0; ++i, ++data, --size) v |= std::uint32_t{*data} << (8 * i);
  return v;
}

/// ComboBox1's item index taken from the front of the input: -1 (no item)
/// to 100, one past the largest list.
inline int take_item_index(const std::uint8_t*& data, std::size_t& size) {
  return static_cast<int>(take_le(data, size, 1) % (kMaxLakes + 2)) - 1;
}

}  // namespace lakereport::fuzzing
