#include "batch/plot_fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace lakereport {

namespace {

constexpr const char* kFamily = "DejaVu Sans";
constexpr const char* kRegularFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The face of the font file `file` with the properties that fontconfig's
// match for DejaVu Sans carries on Debian (10-hinting-slight.conf and
// 11-lcdfilter-default.conf, and its defaults), from which cairo takes its
// glyph settings; the surface's own settings (no hinting for SVG and PDF)
// are laid over them as over the matched ones. Null where the file cannot
// be read.
cairo_font_face_t* face_of_file(const char* file) {
  if (access(file, R_OK) != 0) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  const bool made = FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file)) &&
                    FcPatternAddInteger(pattern, FC_INDEX, 0) && FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue) &&
                    FcPatternAddBool(pattern, FC_HINTING, FcTrue) &&
                    FcPatternAddInteger(pattern, FC_HINT_STYLE, FC_HINT_SLIGHT) &&
                    FcPatternAddInteger(pattern, FC_LCD_FILTER, FC_LCD_DEFAULT) &&
                    FcPatternAddBool(pattern, FC_AUTOHINT, FcFalse) &&
                    FcPatternAddBool(pattern, FC_EMBEDDED_BITMAP, FcTrue) &&
                    FcPatternAddBool(pattern, FC_VERTICAL_LAYOUT, FcFalse);
  cairo_font_face_t* face = made ? cairo_ft_font_face_create_for_pattern(pattern) : nullptr;
  FcPatternDestroy(pattern);
  if (face != nullptr && cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    face = nullptr;
  }
  return face;
}

struct Faces {
  cairo_font_face_t* regular;
  cairo_font_face_t* bold;
};

Faces faces_made() {
  // Both files or neither: the regular and the bold text come from one family.
  cairo_font_face_t* regular = face_of_file(kRegularFile);
  cairo_font_face_t* bold = regular != nullptr ? face_of_file(kBoldFile) : nullptr;
  if (bold != nullptr) return {regular, bold};
  if (regular != nullptr) cairo_font_face_destroy(regular);
  return {cairo_toy_font_face_create(kFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL),
          cairo_toy_font_face_create(kFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD)};
}

}  // namespace

cairo_font_face_t* picture_face(bool bold) {
  static const Faces faces = faces_made();
  return bold ? faces.bold : faces.regular;
}

}  // namespace lakereport
