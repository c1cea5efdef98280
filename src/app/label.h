// TLabel, the label control of the form.
#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

namespace lakereport::gui {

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

}  // namespace lakereport::gui
