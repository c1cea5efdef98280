#include "app/form_description.h"

#include <cstddef>

#include "app/colors.h"

namespace lakereport::gui {

namespace {

// The table's colours as the palette functions that give them.
using ColorFunction = QColor (*)();

constexpr ColorFunction color_of(form::Color color) {
  switch (color) {
    case form::Color::Inherited: return nullptr;
    case form::Color::BtnFace: return colors::BtnFace;
    case form::Color::BtnText: return colors::BtnText;
    case form::Color::WindowText: return colors::WindowText;
    case form::Color::InactiveCaptionText: return colors::InactiveCaptionText;
    case form::Color::Red: return colors::Red;
    case form::Color::Aqua: return colors::Aqua;
    case form::Color::Olive: return colors::Olive;
  }
  return nullptr;
}

constexpr TPanel::Bevel bevel_of(form::Bevel bevel) {
  switch (bevel) {
    case form::Bevel::None: return TPanel::Bevel::None;
    case form::Bevel::Raised: return TPanel::Bevel::Raised;
    case form::Bevel::Lowered: return TPanel::Bevel::Lowered;
  }
  return TPanel::Bevel::Raised;
}

constexpr QRect rect_of(const form::Box& box) { return {box.left, box.top, box.width, box.height}; }

constexpr ControlDescription description_of(const form::ControlData& c) {
  return {c.kind,
          c.name,
          c.parent,
          rect_of(c.bounds),
          c.caption,
          c.font,
          color_of(c.color),
          {bevel_of(c.bevel.outer), c.bevel.width, c.bevel.border_width, c.bevel.single_border},
          c.tab_order,
          c.visible};
}

constexpr std::array<ControlDescription, form::kForm1Controls.size()> descriptions_of_controls() {
  std::array<ControlDescription, form::kForm1Controls.size()> controls{};
  for (std::size_t i = 0; i < controls.size(); ++i) controls[i] = description_of(form::kForm1Controls[i]);
  return controls;
}

}  // namespace

// Both are constant-initialised: tests read them while static objects are
// being made.
constinit const FormDescription kForm1{form::kForm1.name,        form::kForm1.caption,          rect_of(form::kForm1.outer),
                             form::kForm1.font,        color_of(form::kForm1.color), color_of(form::kForm1.text_color)};

constinit const std::array<ControlDescription, 20> kForm1Controls = descriptions_of_controls();

}  // namespace lakereport::gui
