// Drawing the picture of a block for the command, with the drawing code of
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

/// Draws the picture with the module: its bytes. Throws RaisedError naming
/// the module when it cannot be loaded, and the drawing's own failure.
std::string drawn_block_picture(PictureFormat format, const WorkingData& data, const BlockCurve& curve);

}  // namespace lakereport
