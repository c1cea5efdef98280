// The picture formats by name and by file name, for the command's options:
// apart from the drawing code, which is loaded only when a picture is drawn.
#include "batch/plot.h"

namespace lakereport {

std::optional<PictureFormat> picture_format_named(std::string_view name) {
  if (name == "svg") return PictureFormat::Svg;
  if (name == "png") return PictureFormat::Png;
  if (name == "pdf") return PictureFormat::Pdf;
  return std::nullopt;
}

std::optional<PictureFormat> picture_format_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  const auto slash = file_name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  return picture_format_named(file_name.substr(dot + 1));
}

std::string_view picture_extension(PictureFormat format) {
  switch (format) {
    case PictureFormat::Svg: return "svg";
    case PictureFormat::Png: return "png";
    case PictureFormat::Pdf: return "pdf";
  }
  return "";
}
}  // namespace lakereport
