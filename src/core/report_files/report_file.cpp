/*
 * Each function builds a set of one output: add() must accept the target before write() runs, and
 * a recorded signal is raised again on return.
 */
#include "core/report_files/report_file.h"

#include "core/report_files/output_files.h"

namespace lakereport {

void write_report_file(const std::string& path, std::string_view bytes, const std::vector<std::string>& inputs) {
  OutputFiles files(inputs);
  files.add(path, "report");
  files.write({bytes});
}

void write_report_to_descriptor(int fd, const std::string& name, std::string_view bytes,
                                const std::vector<std::string>& inputs) {
  OutputFiles files(inputs);
  // With a negative `fd`, add() would open `name` as a path instead.
  files.add(name, "report", fd);
  files.write({bytes});
}

}  // namespace lakereport
