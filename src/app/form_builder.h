// The one builder of the form: makes the window and its components from the
// form's table (form_table.h), in Qt's terms (form_description.h).
#pragma once

#include <QWidget>

#include <span>

#include "app/form_description.h"

namespace lakereport::gui {

/// Gives `form` the name, caption, font, colours, place and outer size of
/// `description` and builds `controls` on it in their order: each a child
/// of the form or of the client area of the panel it names as parent, each
/// given its name as object name. Then it puts the controls that take the
/// focus in their tab order, gives the focus to the first, and fits every
/// fixed caption to its room (caption_fit.h). Until the window manager
/// tells the size of the window's frame, the client area takes the whole
/// outer size.
void build_form(QWidget& form, const FormData& description, std::span<const ControlData> controls);

}  // namespace lakereport::gui
