// The picture of a lake's block: its area-capacity curves, with the twenty
// rows of the report marked on them, as SVG, PNG or PDF.
//
// The level rises up the vertical axis, in metres. The volume (mln. m^3)
// has the lower horizontal scale, rising to the right; the area (thousand
// m^2) the upper one, rising to the left, as area-capacity charts are
// usually drawn, so that the two curves cross instead of lying on top of
// each other. Every data row of the block is on the curves; the report's
// rows are marked on both.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/curve/block_curve.h"
#include "core/system/lakereport.h"

namespace lakereport {

enum class PictureFormat { Svg, Png, Pdf };

/// The format named "svg", "png" or "pdf"; nothing for any other name.
std::optional<PictureFormat> picture_format_named(std::string_view name);
/// The format of a file name ending in ".svg", ".png" or ".pdf"; nothing
/// for any other name.
std::optional<PictureFormat> picture_format_of(std::string_view file_name);
/// "svg", "png" or "pdf".
std::string_view picture_extension(PictureFormat format);

/// The picture's size in points (SVG and PDF), and the pixels of a point in
/// a PNG: a PNG is 1200 x 900 pixels.
inline constexpr int kPictureWidth = 800;
inline constexpr int kPictureHeight = 600;
inline constexpr double kPngPixelsPerPoint = 1.5;

/// The picture of the block that `curve` watched being read, with the rows
/// of the report that the same command made from it: `data`'s RowTable rows
/// 1 to 20, its RepeatNote, and ReportLakeName as the title (decoded for
/// display as the window decodes it). A padded report's copies of the last
/// row are marked once and the caption says so. The same data give the same
/// bytes: the files hold no time stamps. Throws RaisedError when the drawing
/// fails.
std::string draw_block_picture(const WorkingData& data, const BlockCurve& curve, PictureFormat format);

/// What the picture module's entry gives back: the picture's bytes, or how
/// drawing it failed. The memory comes from malloc; the caller frees it.
/// (The program and the module may each carry a copy of the C++ runtime of
/// their own: no exception crosses between them.)
struct DrawnPicture {
  enum Failure : int { kNone, kRaised, kOutOfMemory, kOther };
  char* bytes = nullptr;
  std::size_t size = 0;
  Failure failure = kNone;
  char* message = nullptr;  ///< what() of the failure
};

/// The picture module's one entry, found by its name kDrawPictureEntry:
/// draw_block_picture's bytes. The module (lakereport-plot.so, loaded by
/// drawn_block_picture of plot_module.h) holds the drawing code and cairo,
/// so that a command without a picture loads neither.
extern "C" DrawnPicture lakereport_draw_block_picture(const WorkingData& data, const BlockCurve& curve,
                                                      PictureFormat format) noexcept;
inline constexpr const char* kDrawPictureEntry = "lakereport_draw_block_picture";

}  // namespace lakereport
