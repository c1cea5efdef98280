// The files of one command written as a set: a lake's report and the
// picture of its block succeed or fail together, and no file of the set is
// an input file or another file of the set.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_files/report_interrupts.h"

namespace lakereport {

/// A file a run is to write, and what it is to the user ("report",
/// "picture"): the word that names it when another output is refused.
struct PlannedOutput {
  std::string path;
  std::string role;
};

/// Refuses, before anything is written, the first of `outputs` that leads
/// to the same file as one of `inputs` (RaisedError `cannot write "<path>":
/// it is the input file "<input>"`) or as an earlier one of `outputs`
/// (`cannot write "<path>": it is also the <role> "<earlier path>"`), with the
/// place `path`. Names are the same file by device and inode where the file
/// exists, and by the folder they would be made in and the name below it
/// where it does not: a link, a bind mount, another spelling count.
void refuse_shared_outputs(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& inputs);

/// The files of one command, written all or none as far as the file system
/// allows. add() checks each file as it comes, before anything is written:
/// an input file or an earlier file of the set is refused as above, then it
/// is opened as write_report_file says (a file that may not be written, a
/// missing folder, a pipe that no program reads are refused there), and a
/// temporary file is made beside a regular file. write() then
///   1. writes every temporary file and makes it durable (an existing file
///      to be written in place gets its room reserved instead);
///   2. writes the outputs that take the bytes as they come (the program's
///      own descriptors, devices, pipes), then those written in place;
///   3. gives the temporary files their names, in the order added, and syncs
///      their folders.
/// A failure in 1 or in the first output of 2 leaves every file as it was.
/// SIGINT, SIGTERM, SIGHUP and the other signals that would end the process
/// (see InterruptGuard) are held from the construction to the
/// destruction: one that comes before 2 ends the writing with every file as
/// it was, one that comes later lets it finish; the process then ends as
/// the signal says. SIGXFSZ never ends the process: a file too large for
/// the limit fails to be written (EFBIG), as on a full disk.
class OutputFiles {
 public:
  explicit OutputFiles(std::vector<std::string> inputs);
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  /// Adds the file `path`; with `fd` >= 0, the program's open descriptor
  /// `fd` named `path` (standard output as "/dev/stdout"), written as it was
  /// set up. Throws the refusal; the set is then not to be written.
  void add(const std::string& path, const std::string& role, int fd = -1);

  /// Writes `bytes[i]` to the i-th file added. Throws RaisedError or IoError
  /// of the failure with the place of the file's name.
  void write(const std::vector<std::string_view>& bytes);

 private:
  struct Output;
  // Made first and ended last: a signal that ends the process is raised
  // again only when every file of the set is closed or removed.
  InterruptGuard guard_;
  std::vector<std::string> inputs_;
  std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace lakereport
