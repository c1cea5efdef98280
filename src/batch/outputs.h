// The files a run of lakereport-batch writes: each lake's report and, when
// asked for, the picture of its block, written as a pair, and the names of
// an --all run, checked together before the first lake is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/plot.h"
#include "core/curve/block_curve.h"
#include "core/system/environment.h"
#include "core/system/lakereport.h"

namespace lakereport {

/// A picture of the block to write beside the report.
struct Picture {
  std::string path;
  PictureFormat format;
};

/// The files of lake `lake` in an --all run into `out_dir`: lake-001 with
/// `report_extension` (".txt"), and lake-001.svg (or .png, .pdf) when
/// `format` is given.
struct LakeFiles {
  std::string report;
  std::optional<Picture> picture;
};
LakeFiles lake_files(const std::string& out_dir, int lake, std::string_view report_extension,
                     const std::optional<PictureFormat>& format);

/// Refuses, before anything is written, an --all run of `lakes` lakes whose
/// files include an input file or the same file twice (refuse_shared_outputs).
void refuse_shared_run_files(const std::string& out_dir, int lakes, std::string_view report_extension,
                             const std::optional<PictureFormat>& format, const std::vector<std::string>& inputs);

/// What the next create command writes beside its report, and where its
/// report goes: the file it is given, or with `report_fd` >= 0 that
/// descriptor of the program under that name.
struct LakeOutputs {
  int report_fd = -1;
  std::optional<Picture> picture;
  /// Watches the block being read, for the picture.
  std::optional<BlockCurve> curve;
};

/// The report writer of the create commands: with each report, the picture
/// (if any) that `outputs` holds at that time, of the block its curve
/// watched, drawn from `data`. Both are checked, then the picture is drawn,
/// then both are written as one set (OutputFiles): both or neither.
ReportWriter lake_outputs_writer(const LakeOutputs& outputs, const WorkingData& data);

}  // namespace lakereport
