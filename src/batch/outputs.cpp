/*
 * Names the report and optional picture of each lake in a run over many lakes, submits all those
 * names to a check before use, and builds the callback that writes one lake's outputs. The check
 * takes its names from the same function that forms them, so the naming rule lives in one place.
 */
#include "batch/outputs.h"

#include <cstdio>
#include <filesystem>

#include "batch/plot_module.h"
#include "core/report_files/output_files.h"

namespace lakereport {

namespace {

constexpr const char* kReport = "report";
constexpr const char* kPicture = "picture";

}  // namespace

LakeFiles lake_files(const std::string& out_dir, int lake, std::string_view report_extension,
                     const std::optional<PictureFormat>& format) {
  char name[32];
  // Pads to at least three digits: lake 7 gives "lake-007", lake 1000 "lake-1000". The buffer
  // holds any int.
  std::snprintf(name, sizeof name, "lake-%03d", lake);
  const std::filesystem::path stem = std::filesystem::path(out_dir) / name;
  LakeFiles files{stem.string() + std::string(report_extension), std::nullopt};
  if (format) files.picture = Picture{stem.string() + "." + std::string(picture_extension(*format)), *format};
  return files;
}

void refuse_shared_run_files(const std::string& out_dir, int lakes, std::string_view report_extension,
                             const std::optional<PictureFormat>& format, const std::vector<std::string>& inputs) {
  std::vector<PlannedOutput> outputs;
  for (int lake = 1; lake <= lakes; ++lake) {
    const LakeFiles files = lake_files(out_dir, lake, report_extension, format);
    outputs.push_back({files.report, kReport});
    if (files.picture) outputs.push_back({files.picture->path, kPicture});
  }
  refuse_shared_outputs(outputs, inputs);
}

ReportWriter lake_outputs_writer(const LakeOutputs& outputs, const WorkingData& data) {
  // Captures by reference, so `outputs` and `data` must outlive the returned writer; their
  // contents are read when it is called.
  return [&outputs, &data](const std::string& file, std::string_view bytes, const std::vector<std::string>& inputs) {
    OutputFiles files(inputs);
    files.add(file, kReport, outputs.report_fd);
    if (!outputs.picture || !outputs.curve) {
      files.write({bytes});
      return;
    }
    files.add(outputs.picture->path, kPicture);
    // Drawn before the write call, so an exception here means that call is never reached. Contents
    // follow the order of the add calls: report, then picture.
    const std::string drawn = drawn_block_picture(outputs.picture->format, data, *outputs.curve);
    files.write({bytes, drawn});
  };
}

}  // namespace lakereport
