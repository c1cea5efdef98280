// The colours of the form, by the names the form description uses.
#pragma once

#include <QColor>

namespace lakereport::gui::colors {

/// The system colours come from the application palette; the window-title
/// colour has no counterpart there.
QColor BtnFace();      // button face: the background of the form and its panels
QColor BtnText();      // text on buttons
QColor WindowText();   // text in windows
QColor BtnHighlight(); // the lit edge of a bevel
QColor BtnShadow();    // the shaded edge of a bevel
QColor WindowFrame();  // the single-line border
/// The text of an inactive title bar. Qt knows no title-bar colours, so
/// this is the value of the standard Windows scheme, (212, 208, 200).
QColor InactiveCaptionText();
inline QColor Red() { return {255, 0, 0}; }
inline QColor Aqua() { return {0, 255, 255}; }
inline QColor Olive() { return {128, 128, 0}; }

}  // namespace lakereport::gui::colors
