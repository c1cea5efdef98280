// The form description of TForm1: the window and every component on it, with
// its parent, place, size, caption, font, colours and bevels, as data in Qt's
// terms, made from the form's table (form_table.h). The builder
// (form_builder.h) makes the controls from it; nothing else on the window is
// laid out in code.
#pragma once

#include <QColor>
#include <QRect>

#include <array>

#include "app/form_table.h"
#include "app/panel.h"

namespace lakereport::gui {

using form::ControlKind;
using form::FontDescription;

/// The outer bevel, its width, the frame in the panel's colour and the
/// single-line border of a panel.
struct BevelDescription {
  TPanel::Bevel outer = TPanel::Bevel::Raised;
  int width = 1;
  int border_width = 0;
  bool single_border = false;
};

/// One component of the form.
struct ControlDescription {
  ControlKind kind;
  const char* name;
  /// "Form1" or a panel described before this component.
  const char* parent;
  /// In the parent's client area. A label sizes itself to its caption, so
  /// only its corner counts; the save dialog has no place.
  QRect bounds;
  /// A panel's or label's caption, the button's text, the combo box's
  /// field text.
  const char* caption;
  FontDescription font;
  /// A panel's background; the text of a label or the button. Null: the
  /// colour it inherits.
  QColor (*color)();
  BevelDescription bevel;  // panels only
  /// The place in the focus order among the controls that take the focus;
  /// -1: the control never takes it.
  int tab_order;
  bool visible;
};

/// The window itself: its name and caption, its outer size (frame included)
/// and place on the screen, and the font and colour every control inherits.
struct FormDescription {
  const char* name;
  const char* caption;
  QRect outer;
  FontDescription font;
  QColor (*color)();
  QColor (*text_color)();
};

extern const FormDescription kForm1;

/// Form1's components in the order they are created, which is the order in
/// which siblings lie one above the other (the later above).
extern const std::array<ControlDescription, 20> kForm1Controls;

}  // namespace lakereport::gui
