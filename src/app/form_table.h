// The form TForm1 as plain data: the window and every component on it, with
// its parent, place, size, caption, font, colour and bevels. Standard C++
// only, so that every front end that lays out the form reads this one table:
// the Qt window builds its controls from it (form_builder.h, with the
// table's terms in Qt's in form_description.h), the page builds its
// controls from it.
#pragma once

#include <array>

namespace lakereport::form {

enum class ControlKind { Panel, Label, ComboBox, Button, SaveDialog };
enum class Bevel { None, Raised, Lowered };

/// The colours of the form by their names; Inherited: the colour the
/// control takes from what it is placed on.
enum class Color { Inherited, BtnFace, BtnText, WindowText, InactiveCaptionText, Red, Aqua, Olive };

/// The form's character height in pixels; every control inherits it unless
/// it has a font of its own.
inline constexpr int kFormFontPixels = 11;

/// A font of the form's family; `pixels` 0 takes the font of the parent.
struct FontDescription {
  int pixels = 0;
  bool bold = false;
  bool italic = false;
};

/// A place and size in the parent's client area.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

/// The outer bevel, its width, the frame in the panel's colour and the
/// single-line border of a panel.
struct BevelData {
  Bevel outer = Bevel::Raised;
  int width = 1;
  int border_width = 0;
  bool single_border = false;
};

/// One component of the form.
struct ControlData {
  ControlKind kind;
  const char* name;
  /// "Form1" or a panel described before this component.
  const char* parent;
  /// A label sizes itself to its caption, so only its corner counts; the
  /// save dialog has no place.
  Box bounds;
  /// A panel's or label's caption, the button's text, the combo box's
  /// field text.
  const char* caption;
  FontDescription font;
  /// A panel's background; the text of a label or the button.
  Color color;
  BevelData bevel;  // panels only
  /// The place in the focus order among the controls that take the focus;
  /// -1: the control never takes it.
  int tab_order;
  bool visible;
};

/// The window itself: its name and caption, its outer size (frame included)
/// and place on the screen, and the font and colours every control inherits.
struct FormData {
  const char* name;
  const char* caption;
  Box outer;
  FontDescription font;
  Color color;
  Color text_color;
};

namespace table {
constexpr auto Panel = ControlKind::Panel;
constexpr auto Label = ControlKind::Label;
constexpr auto ComboBox = ControlKind::ComboBox;
constexpr auto Button = ControlKind::Button;
constexpr auto SaveDialog = ControlKind::SaveDialog;

constexpr FontDescription kInherited{};
constexpr FontDescription kPlain11{kFormFontPixels, false, false};
constexpr FontDescription kBold16{16, true, false};
constexpr FontDescription kBold19{19, true, false};
constexpr FontDescription kBoldItalic16{16, true, true};

constexpr BevelData kRaised{};
constexpr BevelData kLowered5Bordered{Bevel::Lowered, 5, 0, true};
constexpr BevelData kLowered8Bordered{Bevel::Lowered, 8, 0, true};
constexpr BevelData kFramed8Bordered{Bevel::None, 8, 8, true};

constexpr Box kNoPlace{};
constexpr int kNoFocus = -1;
constexpr Color kNone = Color::Inherited;
}  // namespace table

inline constexpr FormData kForm1{"Form1",       "Form1",          {119, 255, 916, 539}, table::kPlain11,
                                 Color::BtnFace, Color::WindowText};

/// Form1's components in the order they are created, which is the order in
/// which siblings lie one above the other (the later above).
inline constexpr std::array<ControlData, 20> kForm1Controls{{
    // kind, name, parent, bounds, caption, font, colour, bevel, tab order, visible
    {table::Panel, "Panel1", "Form1", {32, 0, 857, 481}, "", table::kInherited, table::kNone,
     table::kLowered5Bordered, table::kNoFocus, true},
    {table::Label, "Label1", "Panel1", {24, 16, 0, 0}, "Make Your choice! Select one of lake from database",
     table::kBold16, Color::WindowText, table::kRaised, table::kNoFocus, true},
    {table::Label, "Label8", "Panel1", {16, 336, 0, 0}, "Quantity of digits", table::kBold19, Color::Red,
     table::kRaised, table::kNoFocus, true},
    {table::Label, "Label9", "Panel1", {16, 416, 0, 0}, "must became 20", table::kBold19, Color::Red,
     table::kRaised, table::kNoFocus, true},
    {table::ComboBox, "ComboBox1", "Panel1", {24, 48, 409, 21}, "List of Lakes", table::kPlain11, table::kNone,
     table::kRaised, 0, true},
    {table::Panel, "Panel2", "Panel1", {496, 8, 345, 209}, "", table::kInherited, Color::InactiveCaptionText,
     table::kRaised, table::kNoFocus, true},
    {table::Label, "Label2", "Panel2", {168, 24, 0, 0}, ">", table::kBold19, Color::WindowText, table::kRaised,
     table::kNoFocus, true},
    {table::Label, "Label3", "Panel2", {220, 80, 0, 0}, "V", table::kBold16, Color::WindowText, table::kRaised,
     table::kNoFocus, true},
    {table::Label, "Label4", "Panel2", {216, 136, 0, 0}, "V", table::kBold16, Color::WindowText, table::kRaised,
     table::kNoFocus, true},
    {table::Panel, "Panel3", "Panel2", {16, 16, 145, 41}, "\"vdhr.lst\" - list of lakes", table::kInherited,
     Color::Olive, table::kRaised, table::kNoFocus, true},
    {table::Panel, "Panel4", "Panel2", {184, 16, 137, 41}, "\"vodohran.txt\" - database", table::kInherited,
     Color::Olive, table::kRaised, table::kNoFocus, true},
    {table::Panel, "Panel5", "Panel2", {88, 160, 169, 41}, "output file will determine by user", table::kInherited,
     Color::Olive, table::kRaised, table::kNoFocus, true},
    {table::Button, "Button1", "Panel2", {16, 96, 305, 41}, "create ", table::kBold16, Color::WindowText,
     table::kRaised, 1, true},
    {table::SaveDialog, "SaveDialog1", "Form1", table::kNoPlace, "", table::kInherited, table::kNone,
     table::kRaised, table::kNoFocus, true},
    {table::Panel, "Panel6", "Panel1", {496, 224, 337, 41}, "name of lake", table::kInherited, table::kNone,
     table::kFramed8Bordered, table::kNoFocus, true},
    {table::Label, "Label5", "Panel6", {56, 8, 0, 0}, "Label5", table::kBoldItalic16, Color::Red, table::kRaised,
     table::kNoFocus, false},
    {table::Panel, "Panel7", "Panel1", {176, 328, 97, 49}, "Panel7", table::kInherited, Color::BtnText,
     table::kLowered8Bordered, table::kNoFocus, true},
    {table::Label, "Label6", "Panel7", {16, 8, 0, 0}, "0", table::kBold19, Color::Aqua, table::kRaised,
     table::kNoFocus, true},
    {table::Panel, "Panel8", "Panel1", {176, 408, 97, 49}, "Panel8", table::kInherited, Color::BtnText,
     table::kLowered8Bordered, table::kNoFocus, true},
    {table::Label, "Label7", "Panel8", {16, 8, 0, 0}, "0", table::kBold19, Color::Aqua, table::kRaised,
     table::kNoFocus, true},
}};

}  // namespace lakereport::form
