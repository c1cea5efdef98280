/*
 * Turns the plain table of controls into live Qt widgets in a single pass, then runs two finishing
 * steps that need the whole set to exist: chaining the focus order and shrinking captions to their
 * room. An entry for a widget goes to the builder for its kind, which applies geometry, font and
 * colours, while object name, focus policy and visibility are set in the shared loop. A map from
 * names to parent widgets grows as panels are built, so a panel must come before whatever stands
 * on it.
 */
#include "app/form_builder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/caption_fit.h"
#include "app/fonts.h"
#include "app/label.h"
#include "app/panel.h"
#include "app/save_dialog.h"

namespace lakereport::gui {

namespace {

/// The lines of ComboBox1's list are 13 pixels high, or as high as the
/// font needs where it is taller.
class ItemHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A font height of 12 gives 13, one of 16 gives 16; the width stays as the base class measured
    // it.
    size.setHeight(std::max(13, option.fontMetrics.height()));
    return size;
  }
};

QFont font_of(const FontDescription& font) { return form_font(font.pixels, font.bold, font.italic); }

void set_color(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(role, color);
  widget.setPalette(palette);
}

TPanel* build_panel(QWidget* parent, const ControlData& c) {
  auto* panel = new TPanel(parent);
  // This lays out the client area at once, which the caption fitting at the end of build_form
  // relies on, as the form may not have been shown by then.
  panel->set_bounds(c.bounds.left, c.bounds.top, c.bounds.width, c.bounds.height);
  panel->set_caption(QString::fromUtf8(c.caption));
  if (c.color != form::Color::Inherited) panel->set_color(color_or(c.color, {}));
  panel->set_bevel_outer(bevel_of(c.bevel.outer));
  panel->set_bevel_width(c.bevel.width);
  panel->set_border_width(c.bevel.border_width);
  panel->set_single_border(c.bevel.single_border);
  return panel;
}

TLabel* build_label(QWidget* parent, const ControlData& c) {
  auto* label = new TLabel(parent);
  if (c.font.pixels != 0) label->setFont(font_of(c.font));
  if (c.color != form::Color::Inherited) set_color(*label, QPalette::WindowText, color_or(c.color, {}));
  label->move(c.bounds.left, c.bounds.top);
  label->set_caption(QString::fromUtf8(c.caption));
  return label;
}

QComboBox* build_combo_box(QWidget* parent, const ControlData& c) {
  auto* combo = new QComboBox(parent);
  // Comes first, since the line edit used below exists only while the combo box is editable.
  combo->setEditable(true);
  combo->setCompleter(nullptr);  // typing never picks an item by itself
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMaxVisibleItems(8);
  combo->setItemDelegate(new ItemHeightDelegate(combo));
  if (c.font.pixels != 0) combo->setFont(font_of(c.font));
  combo->setGeometry(rect_of(c.bounds));
  combo->setEditText(QString::fromUtf8(c.caption));
  // Leaving the field, or pressing Enter, with an item's exact text in it
  // would make Qt select that item; the list selection changes only when
  // the user picks an item.
  QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
  // The null slot drops every connection from this signal to the combo box, so one made earlier
  // would go too.
  QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
  return combo;
}

QPushButton* build_button(QWidget* parent, const ControlData& c) {
  auto* button = new QPushButton(QString::fromUtf8(c.caption), parent);
  if (c.font.pixels != 0) button->setFont(font_of(c.font));
  if (c.color != form::Color::Inherited) set_color(*button, QPalette::ButtonText, color_or(c.color, {}));
  button->setGeometry(rect_of(c.bounds));
  button->setAutoDefault(true);  // Enter presses the button while it has the focus
  return button;
}

}  // namespace

void build_form(QWidget& form, const FormData& description, std::span<const ControlData> controls) {
  form.setObjectName(QString::fromUtf8(description.name));
  form.setWindowTitle(QString::fromUtf8(description.caption));
  form.setFont(font_of(description.font));
  set_color(form, QPalette::Window, color_or(description.color, form.palette().color(QPalette::Window)));
  set_color(form, QPalette::WindowText, color_or(description.text_color, form.palette().color(QPalette::WindowText)));
  const QRect outer = rect_of(description.outer);
  form.move(outer.topLeft());
  form.resize(outer.size());

  std::map<std::string, QWidget*> areas{{description.name, &form}};
  std::vector<std::pair<int, QWidget*>> focus_order;
  std::vector<TLabel*> labels;
  std::vector<TPanel*> captioned_panels;
  for (const ControlData& c : controls) {
    if (c.kind == ControlKind::SaveDialog) {
      (new TSaveDialog(&form))->setObjectName(QString::fromUtf8(c.name));
      continue;
    }
    // at() throws std::out_of_range for a parent that has not been built yet or is not a panel.
    QWidget* const parent = areas.at(c.parent);
    QWidget* widget = nullptr;
    switch (c.kind) {
      case ControlKind::Panel: {
        TPanel* panel = build_panel(parent, c);
        // Children count from inside the single-line border: Panel1 at left 32 with a border of 1
        // puts ComboBox1, at left 24, at 32 + 1 + 24 = 57 on the form.
        areas[c.name] = panel->client();
        if (!panel->caption().isEmpty()) captioned_panels.push_back(panel);
        widget = panel;
        break;
      }
      case ControlKind::Label:
        labels.push_back(build_label(parent, c));
        widget = labels.back();
        break;
      case ControlKind::ComboBox:
        widget = build_combo_box(parent, c);
        break;
      case ControlKind::Button:
        widget = build_button(parent, c);
        break;
      case ControlKind::SaveDialog:
        break;
    }
    widget->setObjectName(QString::fromUtf8(c.name));
    if (c.tab_order >= 0) {
      widget->setFocusPolicy(Qt::StrongFocus);
      focus_order.emplace_back(c.tab_order, widget);
    } else {
      widget->setFocusPolicy(Qt::NoFocus);
    }
    if (!c.visible) widget->hide();
  }

  std::sort(focus_order.begin(), focus_order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Links neighbours pair by pair, so the list must be sorted first; fewer than two entries leave
  // nothing to link.
  for (std::size_t i = 1; i < focus_order.size(); ++i) QWidget::setTabOrder(focus_order[i - 1].second, focus_order[i].second);
  if (!focus_order.empty()) focus_order.front().second->setFocus();

  // Waits until every sibling exists, because a label's room ends at the next one to its right:
  // Label2 at left 168 is built before Panel4 at 184, which limits it to 16 pixels.
  for (TLabel* label : labels) fit_caption_to_room(*label);
  for (TPanel* panel : captioned_panels) fit_caption_to_room(*panel);
}

}  // namespace lakereport::gui
