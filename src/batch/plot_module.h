// Writing the picture of a block from the command, with the drawing code of
// the picture module (lakereport-plot.so). The module, and cairo with it, is
// loaded the first time a picture is drawn, so that a command without a
// picture does not pay for loading them at its start.
#pragma once

#include <string>

#include "batch/plot.h"

namespace lakereport {

/// Where the picture module lies: the folder LAKEREPORT_PLOT_MODULE_DIR
/// relative to the folder of the running program (`program`: the path of
/// /proc/self/exe), the same relation in the build tree as when installed.
std::string plot_module_path(const std::string& program);

/// Draws the picture with the module and makes it the file `path`, as a
/// report file is written (write_report_file): through a temporary file, so
/// that a failure leaves an existing file as it was, and with the same
/// errors. Throws RaisedError naming the module when it cannot be loaded.
void write_block_picture(const std::string& path, PictureFormat format, const WorkingData& data,
                         const BlockCurve& curve);

}  // namespace lakereport
