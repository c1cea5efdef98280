/*
 * Puts a program's name in front of a notice fixed at compile time.
 */
#include "core/display/version_text.h"

namespace lakereport {

std::string version_text(std::string_view program) {
  std::string text(program);
  // LAKEREPORT_VERSION must expand to a string literal, since only adjacent literals are joined.
  text += " " LAKEREPORT_VERSION "\n"
          "Copyright (C) 2026 The lakereport developers\n"
          "License MIT: <https://opensource.org/licenses/MIT>.\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

}  // namespace lakereport
