// TPanel, the panel control of the form: bevel, border, background and a
// centred caption, with a client area for what is placed on it.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

namespace lakereport::gui {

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

}  // namespace lakereport::gui
