// The form's table (form_table.h) in Qt's terms: its places and sizes as
// rectangles, its colours as the palette's, its bevels as the panel's. The
// builder (form_builder.h) makes the controls from the table through these;
// nothing else on the window is laid out in code.
#pragma once

#include <QColor>
#include <QRect>

#include "app/form_table.h"
#include "app/panel.h"

namespace lakereport::gui {

using form::ControlData;
using form::ControlKind;
using form::FontDescription;
using form::FormData;

/// A place and size of the table as a rectangle in the parent's client area.
constexpr QRect rect_of(const form::Box& box) { return {box.left, box.top, box.width, box.height}; }

/// The colour the table names, or `inherited` where it names none.
QColor color_or(form::Color color, const QColor& inherited);

/// A bevel of the table as the panel draws it.
TPanel::Bevel bevel_of(form::Bevel bevel);

}  // namespace lakereport::gui
