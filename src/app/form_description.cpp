#include "app/form_description.h"

#include "app/colors.h"
#include "app/fonts.h"

namespace lakereport::gui {

namespace {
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

constexpr BevelDescription kRaised{};
constexpr BevelDescription kLowered5Bordered{TPanel::Bevel::Lowered, 5, 0, true};
constexpr BevelDescription kLowered8Bordered{TPanel::Bevel::Lowered, 8, 0, true};
constexpr BevelDescription kFramed8Bordered{TPanel::Bevel::None, 8, 8, true};

constexpr QRect kNoPlace{};
constexpr int kNoFocus = -1;
}  // namespace

const FormDescription kForm1{"Form1", "Form1", {119, 255, 916, 539}, kPlain11, colors::BtnFace, colors::WindowText};

// Labels: only the corner of their bounds counts. Colour: a panel's
// background, the text of a label or button.
const std::array<ControlDescription, 20> kForm1Controls{{
    // kind, name, parent, bounds, caption, font, colour, bevel, tab order, visible
    {Panel, "Panel1", "Form1", {32, 0, 857, 481}, "", kInherited, nullptr, kLowered5Bordered, kNoFocus, true},
    {Label, "Label1", "Panel1", {24, 16, 0, 0}, "Make Your choice! Select one of lake from database", kBold16,
     colors::WindowText, kRaised, kNoFocus, true},
    {Label, "Label8", "Panel1", {16, 336, 0, 0}, "Quantity of digits", kBold19, colors::Red, kRaised, kNoFocus, true},
    {Label, "Label9", "Panel1", {16, 416, 0, 0}, "must became 20", kBold19, colors::Red, kRaised, kNoFocus, true},
    {ComboBox, "ComboBox1", "Panel1", {24, 48, 409, 21}, "List of Lakes", kPlain11, nullptr, kRaised, 0, true},
    {Panel, "Panel2", "Panel1", {496, 8, 345, 209}, "", kInherited, colors::InactiveCaptionText, kRaised, kNoFocus,
     true},
    {Label, "Label2", "Panel2", {168, 24, 0, 0}, ">", kBold19, colors::WindowText, kRaised, kNoFocus, true},
    {Label, "Label3", "Panel2", {220, 80, 0, 0}, "V", kBold16, colors::WindowText, kRaised, kNoFocus, true},
    {Label, "Label4", "Panel2", {216, 136, 0, 0}, "V", kBold16, colors::WindowText, kRaised, kNoFocus, true},
    {Panel, "Panel3", "Panel2", {16, 16, 145, 41}, "\"vdhr.lst\" - list of lakes", kInherited, colors::Olive, kRaised,
     kNoFocus, true},
    {Panel, "Panel4", "Panel2", {184, 16, 137, 41}, "\"vodohran.txt\" - database", kInherited, colors::Olive,
     kRaised, kNoFocus, true},
    {Panel, "Panel5", "Panel2", {88, 160, 169, 41}, "output file will determine by user", kInherited, colors::Olive,
     kRaised, kNoFocus, true},
    {Button, "Button1", "Panel2", {16, 96, 305, 41}, "create ", kBold16, colors::WindowText, kRaised, 1, true},
    {SaveDialog, "SaveDialog1", "Form1", kNoPlace, "", kInherited, nullptr, kRaised, kNoFocus, true},
    {Panel, "Panel6", "Panel1", {496, 224, 337, 41}, "name of lake", kInherited, nullptr, kFramed8Bordered, kNoFocus,
     true},
    {Label, "Label5", "Panel6", {56, 8, 0, 0}, "Label5", kBoldItalic16, colors::Red, kRaised, kNoFocus, false},
    {Panel, "Panel7", "Panel1", {176, 328, 97, 49}, "Panel7", kInherited, colors::BtnText, kLowered8Bordered,
     kNoFocus, true},
    {Label, "Label6", "Panel7", {16, 8, 0, 0}, "0", kBold19, colors::Aqua, kRaised, kNoFocus, true},
    {Panel, "Panel8", "Panel1", {176, 408, 97, 49}, "Panel8", kInherited, colors::BtnText, kLowered8Bordered,
     kNoFocus, true},
    {Label, "Label7", "Panel8", {16, 8, 0, 0}, "0", kBold19, colors::Aqua, kRaised, kNoFocus, true},
}};

}  // namespace lakereport::gui
