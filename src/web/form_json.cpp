/*
 * Builds the JSON text of the form's table by joining strings: small helpers write one value each,
 * control_json puts them together for one control, and form_table_json wraps the form and its list
 * of controls. Texts and enum names pass through quoted, while numbers and true or false are
 * written bare. The keys are spelled out here, so the page that reads them must change with them.
 */
#include "web/form_json.h"

#include <cstdio>
#include <string_view>

#include "app/form_table.h"

namespace lakereport::web {

namespace {

using form::Color;
using form::ControlKind;

const char* kind_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::Panel: return "Panel";
    case ControlKind::Label: return "Label";
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::Button: return "Button";
    case ControlKind::SaveDialog: return "SaveDialog";
  }
  // Reached by a value that has no case above. Without a default, a compiler that checks switches
  // can point out a kind left out here.
  return "";
}

const char* color_name(Color color) {
  switch (color) {
    case Color::Inherited: return "";
    case Color::BtnFace: return "BtnFace";
    case Color::BtnText: return "BtnText";
    case Color::WindowText: return "WindowText";
    case Color::InactiveCaptionText: return "InactiveCaptionText";
    case Color::Red: return "Red";
    case Color::Aqua: return "Aqua";
    case Color::Olive: return "Olive";
  }
  return "";
}

const char* bevel_name(form::Bevel bevel) {
  switch (bevel) {
    case form::Bevel::None: return "None";
    case form::Bevel::Raised: return "Raised";
    case form::Bevel::Lowered: return "Lowered";
  }
  return "";
}

// A JSON string of ASCII or UTF-8 text.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // JSON ends a string at a bare quote and reads a backslash as an escape, so both get a
    // backslash in front.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string box_json(const form::Box& box) {
  return "{\"left\":" + std::to_string(box.left) + ",\"top\":" + std::to_string(box.top) +
         ",\"width\":" + std::to_string(box.width) + ",\"height\":" + std::to_string(box.height) + "}";
}

std::string font_json(const form::FontDescription& font) {
  return std::string("{\"pixels\":") + std::to_string(font.pixels) + ",\"bold\":" + (font.bold ? "true" : "false") +
         ",\"italic\":" + (font.italic ? "true" : "false") + "}";
}

std::string control_json(const form::ControlData& c) {
  return std::string("{\"kind\":") + quoted(kind_name(c.kind)) + ",\"name\":" + quoted(c.name) +
         ",\"parent\":" + quoted(c.parent) + ",\"bounds\":" + box_json(c.bounds) + ",\"caption\":" +
         quoted(c.caption) + ",\"font\":" + font_json(c.font) + ",\"color\":" + quoted(color_name(c.color)) +
         ",\"bevel\":{\"outer\":" + quoted(bevel_name(c.bevel.outer)) + ",\"width\":" +
         std::to_string(c.bevel.width) + ",\"borderWidth\":" + std::to_string(c.bevel.border_width) +
         ",\"singleBorder\":" + (c.bevel.single_border ? "true" : "false") + "},\"tabOrder\":" +
         std::to_string(c.tab_order) + ",\"visible\":" + (c.visible ? "true" : "false") + "}";
}

}  // namespace

std::string form_table_json() {
  const form::FormData& f = form::kForm1;
  std::string json = std::string("{\"form\":{\"name\":") + quoted(f.name) + ",\"caption\":" + quoted(f.caption) +
                     ",\"outer\":" + box_json(f.outer) + ",\"font\":" + font_json(f.font) +
                     ",\"color\":" + quoted(color_name(f.color)) + ",\"textColor\":" +
                     quoted(color_name(f.text_color)) + "},\"controls\":[";
  for (std::size_t i = 0; i < form::kForm1Controls.size(); ++i) {
    // The comma goes before every item but the first, so an empty table gives [] and nothing
    // follows the last item.
    if (i != 0) json += ',';
    json += control_json(form::kForm1Controls[i]);
  }
  return json + "]}";
}

}  // namespace lakereport::web
