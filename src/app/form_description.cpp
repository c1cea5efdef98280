/*
 * Translates the table's colour and bevel names into Qt colours and panel bevels by plain
 * switches, with the caller supplying the colour for Inherited.
 */
#include "app/form_description.h"

#include "app/colors.h"

namespace lakereport::gui {

QColor color_or(form::Color color, const QColor& inherited) {
  switch (color) {
    case form::Color::Inherited: return inherited;
    case form::Color::BtnFace: return colors::BtnFace();
    case form::Color::BtnText: return colors::BtnText();
    case form::Color::WindowText: return colors::WindowText();
    case form::Color::InactiveCaptionText: return colors::InactiveCaptionText();
    case form::Color::Red: return colors::Red();
    case form::Color::Aqua: return colors::Aqua();
    case form::Color::Olive: return colors::Olive();
  }
  // Reached only by a value outside the enumeration, which is then treated like Inherited.
  return inherited;
}

TPanel::Bevel bevel_of(form::Bevel bevel) {
  switch (bevel) {
    case form::Bevel::None: return TPanel::Bevel::None;
    case form::Bevel::Raised: return TPanel::Bevel::Raised;
    case form::Bevel::Lowered: return TPanel::Bevel::Lowered;
  }
  // Raised is also the default of BevelData.
  return TPanel::Bevel::Raised;
}

}  // namespace lakereport::gui
