// The page's data folder: "lakes.lst" and "lake.dat" as the page last read
// them from the files the user gave. The page reads them again before every
// handler that opens them, where the browser lets it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/base/byte_source.h"

namespace lakereport::web {

class PageFolder : public DataFolder {
 public:
  /// The bytes of `name` as the page read them.
  void set_file(const std::string& name, std::string bytes);
  /// `name` could not be read: opening it fails with `code` (a result code
  /// of file_errors.h).
  void set_failure(const std::string& name, int code);

  /// Serves the bytes last set for `name`; "File not found" for a file the
  /// user did not give.
  int open(const std::string& name, std::unique_ptr<ByteSource>& out) const override;

 private:
  struct Entry {
    std::string bytes;
    int code = 0;
  };
  std::map<std::string, Entry> files_;
};

}  // namespace lakereport::web
