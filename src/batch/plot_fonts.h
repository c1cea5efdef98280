// The faces of the picture's text: DejaVu Sans and DejaVu Sans Bold.
#pragma once

#include <cairo.h>

namespace lakereport {

/// The face of the picture's text, regular or bold, made once and kept to
/// the end. Where Debian's DejaVu files are there (fonts-dejavu-core), it is
/// made from the file itself with the settings that Debian's fontconfig
/// gives DejaVu Sans (grey antialiasing, slight hinting): fontconfig's
/// configuration and caches are not read, and the glyphs are those of a
/// face that fontconfig chose, byte for byte. Elsewhere it is cairo's face
/// of the family "DejaVu Sans", for which fontconfig takes the nearest font.
cairo_font_face_t* picture_face(bool bold);

}  // namespace lakereport
