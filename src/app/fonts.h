// The fonts of the program: the form's "MS Sans Serif" with its substitutes,
// and the platform's fonts for the texts of boxes and dialogs.
#pragma once

#include <QFont>
#include <QString>

#include "app/form_table.h"

namespace lakereport::gui {

/// The form's font family. Where it is not installed the font database
/// falls back on the substitutes registered by set_up_application_fonts.
inline const QString kFormFontFamily = QStringLiteral("MS Sans Serif");
/// The form's character height in pixels; every control inherits it
/// unless it has a font of its own.
inline constexpr int kFormFontPixels = form::kFormFontPixels;

/// Sets up the fonts for the whole application; call it once the
/// QApplication exists and before the first widget is built:
/// - registers "Microsoft Sans Serif", "Liberation Sans" and "DejaVu Sans",
///   in that order, as the substitutes of "MS Sans Serif", so that every
///   control, box and test that asks for the form's font gets the same face;
/// - gives the application font and the message-box font the face of
///   proportional_face, so that boxes and the save dialog never come up in
///   a fixed-pitch face.
/// Safe to repeat.
void set_up_application_fonts();

/// `font` itself when it resolves to a proportional face. When it resolves
/// to a fixed-pitch one (fontconfig answers every family so on a machine
/// whose only sans-serif candidates are missing), the same font in the
/// first installed substitute of "MS Sans Serif".
QFont proportional_face(const QFont& font);

/// "MS Sans Serif" at a character height of `pixels`.
QFont form_font(int pixels = kFormFontPixels, bool bold = false, bool italic = false);

}  // namespace lakereport::gui
