// The bytes of the data files and the text of the screen: names and messages
// decoded for display, and paths chosen on the screen given back as bytes.
#pragma once

#include <QString>

#include <string>

namespace lakereport::gui {

/// The bytes of a name or message as text for the screen, decoded as
/// display_utf8 (core/display/display_text.h) decodes them: UTF-8 when valid,
/// otherwise Latin-1.
QString display_text(const std::string& bytes);

/// A path chosen on the screen as the bytes the file functions take.
std::string path_bytes(const QString& path);

}  // namespace lakereport::gui
