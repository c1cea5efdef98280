#include "app/screen_text.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>

#include "core/display/display_text.h"

namespace lakereport::gui {

QString display_text(const std::string& bytes) {
  // The choice of UTF-8 or Latin-1 is the core's; this only converts its
  // UTF-8, keeping a leading byte-order mark (QString::fromUtf8 drops it).
  const std::string shown = lakereport::display_utf8(bytes);
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  return utf8.decode(QByteArrayView(shown.data(), static_cast<qsizetype>(shown.size())));
}

std::string path_bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace lakereport::gui
