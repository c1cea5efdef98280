/*
 * Looks the system colours up in the application palette on each call, so a changed palette counts
 * from the next call on; a colour kept by a caller stays as it was.
 */
#include "app/colors.h"

#include <QApplication>
#include <QPalette>

namespace lakereport::gui::colors {

QColor BtnFace() { return QApplication::palette().color(QPalette::Button); }
QColor BtnText() { return QApplication::palette().color(QPalette::ButtonText); }
QColor WindowText() { return QApplication::palette().color(QPalette::WindowText); }
QColor BtnHighlight() { return QApplication::palette().color(QPalette::Light); }
QColor BtnShadow() { return QApplication::palette().color(QPalette::Dark); }
// The palette's Shadow role belongs here; BtnShadow takes Dark.
QColor WindowFrame() { return QApplication::palette().color(QPalette::Shadow); }
QColor InactiveCaptionText() { return {212, 208, 200}; }

}  // namespace lakereport::gui::colors
