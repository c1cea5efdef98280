/*
 * Keeps the bytes or the failure code last set for each file name, and open answers from that
 * alone; out is set only when kOk is returned.
 */
#include "web/page_folder.h"

#include "core/base/file_errors.h"

namespace lakereport::web {

void PageFolder::set_file(const std::string& name, std::string bytes) { files_[name] = {std::move(bytes), kOk}; }

void PageFolder::set_failure(const std::string& name, int code) { files_[name] = {{}, code}; }

int PageFolder::open(const std::string& name, std::unique_ptr<ByteSource>& out) const {
  const auto it = files_.find(name);
  if (it == files_.end()) return kFileNotFound;
  if (it->second.code != kOk) return it->second.code;
  out = memory_source(it->second.bytes);
  return kOk;
}

}  // namespace lakereport::web
