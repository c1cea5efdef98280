// The building blocks of the window: the panel and label controls, the
// system colours and fonts they are given, and the decoding of the bytes of
// a data file for display.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <string>

#include "fonts.h"

namespace lakereport::gui {

/// Colours by the names the form uses. The system colours come from the
/// application palette; the window-title colour has no counterpart there.
namespace colors {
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
}  // namespace colors

/// The bytes of a name or message as text for the screen, decoded as
/// display_utf8 (core/display_text.h) decodes them: UTF-8 when valid,
/// otherwise Latin-1.
QString display_text(const std::string& bytes);

/// A path chosen on the screen as the bytes the file functions take.
std::string path_bytes(const QString& path);

/// A panel: an optional outer bevel (raised or lowered, `bevel_width` lines
/// thick), a frame of `border_width` lines in the panel's colour, an
/// optional single-line border around everything, the background colour and
/// a caption centred in what the bevel and the frame leave free. Controls
/// placed on a panel are children of `client()`, the area inside the
/// single-line border, and are clipped to it.
class TPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Bevel { None, Raised, Lowered };

  explicit TPanel(QWidget* parent);

  QWidget* client() const { return client_; }

  /// Places the panel in its parent. Unlike QWidget::setGeometry on a
  /// hidden widget, it lays out client() at once, so that what is placed on
  /// the panel can be measured before the window is first shown.
  void set_bounds(int left, int top, int width, int height);

  QString caption() const { return caption_; }
  void set_caption(const QString& caption);
  QColor color() const { return color_; }
  void set_color(const QColor& color);
  Bevel bevel_outer() const { return bevel_outer_; }
  void set_bevel_outer(Bevel bevel);
  int bevel_width() const { return bevel_width_; }
  void set_bevel_width(int width);
  int border_width() const { return border_width_; }
  void set_border_width(int width);
  bool single_border() const { return single_border_; }
  void set_single_border(bool on);

  /// The thickness of the single-line border: 1 when it is on, else 0.
  int border_line() const { return single_border_ ? 1 : 0; }
  /// Where the caption is drawn (and clipped), in panel coordinates.
  QRect caption_rect() const;
  /// The device pixels that the panel covers on a device that `to_device`
  /// maps the panel's coordinates to; its border and bevel are painted
  /// along the inside of this rectangle, each form pixel of their width as
  /// many device pixels as the scale gives (at least one).
  QRect device_rect(const QTransform& to_device) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layout_client();

  QWidget* client_;
  QString caption_;
  QColor color_;
  Bevel bevel_outer_ = Bevel::Raised;
  int bevel_width_ = 1;
  int border_width_ = 0;
  bool single_border_ = false;
};

/// A label that sizes itself to its caption, keeping its top-left corner:
/// one line for each line of the caption, left-aligned, plain text, opaque
/// in the colour of what it is placed on. An empty caption keeps the size
/// of one blank.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent);

  void set_caption(const QString& caption);
  /// The size the caption needs in the label's current font: its advance
  /// or its ink, whichever reaches further, by the height of its lines.
  QSize caption_size() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void fit();
};

/// Makes a fixed caption fit the room it has by lowering its font's pixel
/// size one step at a time (never below 6 pixels). A label's room reaches
/// from its left edge to the first sibling that starts to its right on the
/// same rows, or else to the edge of its parent; a panel's room is its
/// caption_rect. Does nothing when the caption fits already, as it does in
/// "MS Sans Serif" and in "Liberation Sans".
void fit_caption_to_room(TLabel& label);
void fit_caption_to_room(TPanel& panel);

/// The room a label's caption has: the widths as described above.
int caption_room(const TLabel& label);

}  // namespace lakereport::gui
