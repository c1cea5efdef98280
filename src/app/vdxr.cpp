#include "vdxr.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <stdexcept>

#include "message_boxes.h"

namespace lakereport::gui {

namespace {

/// The lines of ComboBox1's list are 13 pixels high, or as high as the
/// font needs where it is taller.
class ItemHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(13, option.fontMetrics.height()));
    return size;
  }
};

TPanel* make_panel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* panel = new TPanel(parent);
  panel->setObjectName(QLatin1String(name));
  panel->set_bounds(left, top, width, height);
  return panel;
}

TLabel* make_label(QWidget* parent, const char* name, int left, int top, const QString& caption, const QFont& font,
                   const QColor& color) {
  auto* label = new TLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->move(left, top);
  label->set_caption(caption);
  return label;
}

}  // namespace

TForm1::TForm1(WorkingData& working_data, ModalRunner run_modal)
    : QWidget(nullptr), data_(working_data), run_modal_(std::move(run_modal)) {
  const QString program = QCoreApplication::arguments().value(0);
  title_ = display_text(lakereport::application_title(path_bytes(program)));
  build_controls();
  wire_events();
  FormCreate(this);
}

TForm1::~TForm1() = default;

void TForm1::build_controls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setFont(form_font());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colors::BtnFace());
  palette.setColor(QPalette::WindowText, colors::WindowText());
  setPalette(palette);
  // Until the window manager tells the size of its frame the client area
  // takes the whole outer size; fit_outer_size corrects it once it is known.
  move(kFormLeft, kFormTop);
  resize(kFormWidth, kFormHeight);

  const QFont bold16 = form_font(16, true);
  const QFont bold19 = form_font(19, true);

  Panel1 = make_panel(this, "Panel1", 32, 0, 857, 481);
  Panel1->set_bevel_outer(TPanel::Bevel::Lowered);
  Panel1->set_bevel_width(5);
  Panel1->set_single_border(true);
  QWidget* const on1 = Panel1->client();

  Label1 = make_label(on1, "Label1", 24, 16, QStringLiteral("Make Your choice! Select one of lake from database"), bold16,
                      colors::WindowText());
  Label8 = make_label(on1, "Label8", 16, 336, QStringLiteral("Quantity of digits"), bold19, colors::Red());
  Label9 = make_label(on1, "Label9", 16, 416, QStringLiteral("must became 20"), bold19, colors::Red());

  ComboBox1 = new QComboBox(on1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  ComboBox1->setCompleter(nullptr);  // typing never picks an item by itself
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setMaxVisibleItems(8);
  ComboBox1->setItemDelegate(new ItemHeightDelegate(ComboBox1));
  ComboBox1->setFont(form_font());
  ComboBox1->setGeometry(24, 48, 409, 21);
  ComboBox1->setFocusPolicy(Qt::StrongFocus);
  ComboBox1->setEditText(QStringLiteral("List of Lakes"));
  // Leaving the field, or pressing Enter, with an item's exact text in it
  // would make Qt select that item; the list selection changes only when
  // the user picks an item.
  QObject::disconnect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, ComboBox1, nullptr);
  QObject::disconnect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, ComboBox1, nullptr);

  Panel2 = make_panel(on1, "Panel2", 496, 8, 345, 209);
  Panel2->set_color(colors::InactiveCaptionText());
  QWidget* const on2 = Panel2->client();

  Label2 = make_label(on2, "Label2", 168, 24, QStringLiteral(">"), bold19, colors::WindowText());
  Label3 = make_label(on2, "Label3", 220, 80, QStringLiteral("V"), bold16, colors::WindowText());
  Label4 = make_label(on2, "Label4", 216, 136, QStringLiteral("V"), bold16, colors::WindowText());

  Panel3 = make_panel(on2, "Panel3", 16, 16, 145, 41);
  Panel3->set_caption(QStringLiteral("\"vdhr.lst\" - list of lakes"));
  Panel3->set_color(colors::Olive());
  Panel4 = make_panel(on2, "Panel4", 184, 16, 137, 41);
  Panel4->set_caption(QStringLiteral("\"vodohran.txt\" - database"));
  Panel4->set_color(colors::Olive());
  Panel5 = make_panel(on2, "Panel5", 88, 160, 169, 41);
  Panel5->set_caption(QStringLiteral("output file will determine by user"));
  Panel5->set_color(colors::Olive());

  Button1 = new QPushButton(QStringLiteral("create "), on2);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setFont(bold16);
  QPalette button_palette = Button1->palette();
  button_palette.setColor(QPalette::ButtonText, colors::WindowText());
  Button1->setPalette(button_palette);
  Button1->setGeometry(16, 96, 305, 41);
  Button1->setFocusPolicy(Qt::StrongFocus);
  Button1->setAutoDefault(true);  // Enter presses the button while it has the focus

  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));

  Panel6 = make_panel(on1, "Panel6", 496, 224, 337, 41);
  Panel6->set_caption(QStringLiteral("name of lake"));
  Panel6->set_bevel_outer(TPanel::Bevel::None);
  Panel6->set_bevel_width(8);
  Panel6->set_border_width(8);
  Panel6->set_single_border(true);

  Label5 = make_label(Panel6->client(), "Label5", 56, 8, QStringLiteral("Label5"), form_font(16, true, true),
                      colors::Red());
  Label5->hide();

  Panel7 = make_panel(on1, "Panel7", 176, 328, 97, 49);
  Panel7->set_caption(QStringLiteral("Panel7"));
  Panel7->set_bevel_outer(TPanel::Bevel::Lowered);
  Panel7->set_bevel_width(8);
  Panel7->set_single_border(true);
  Panel7->set_color(colors::BtnText());
  Label6 = make_label(Panel7->client(), "Label6", 16, 8, QStringLiteral("0"), bold19, colors::Aqua());

  Panel8 = make_panel(on1, "Panel8", 176, 408, 97, 49);
  Panel8->set_caption(QStringLiteral("Panel8"));
  Panel8->set_bevel_outer(TPanel::Bevel::Lowered);
  Panel8->set_bevel_width(8);
  Panel8->set_single_border(true);
  Panel8->set_color(colors::BtnText());
  Label7 = make_label(Panel8->client(), "Label7", 16, 8, QStringLiteral("0"), bold19, colors::Aqua());

  // Only ComboBox1 and Button1 take the focus, in that order.
  setTabOrder(ComboBox1, Button1);
  ComboBox1->setFocus();

  fit_fixed_captions();
}

void TForm1::fit_fixed_captions() {
  for (TLabel* label : {Label1, Label8, Label9, Label2, Label3, Label4, Label5, Label6, Label7})
    fit_caption_to_room(*label);
  for (TPanel* panel : {Panel3, Panel4, Panel5, Panel6, Panel7, Panel8}) fit_caption_to_room(*panel);
}

void TForm1::wire_events() {
  // A pick from the list (mouse, Enter in the open list, arrow keys or the
  // wheel) comes after the text field took the item's text; an edit by the
  // user comes once for each change of the text. Neither fires for what the
  // program itself does to the list, so each user action runs the handler
  // once.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(ComboBox1); });
  connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBox1Change(ComboBox1); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
}

void TForm1::FormCreate(QObject*) {
  lakereport::run_guarded(*this, [this] { lakereport::FormCreate(data_, *this); });
  apply_captions();
}

void TForm1::ComboBox1Change(QObject*) {
  lakereport::run_guarded(*this, [this] { lakereport::ComboBox1Change(data_, *this); });
  apply_captions();
}

void TForm1::Button1Click(QObject*) {
  lakereport::run_guarded(*this, [this] { lakereport::Button1Click(data_, *this); });
  apply_captions();
}

int TForm1::combo_item_index() { return ComboBox1->currentIndex(); }

void TForm1::append_combo_item(const std::string& text) {
  const int count = ComboBox1->count();
  const int index = ComboBox1->currentIndex();
  const QString shown = ComboBox1->currentText();
  ComboBox1->addItem(display_text(text));
  if (ComboBox1->count() == count) throw std::runtime_error("Unable to insert a line");
  // The first item of an empty list becomes the current one in Qt; the
  // list keeps its selection and the field its text instead.
  if (ComboBox1->currentIndex() != index) {
    ComboBox1->setCurrentIndex(index);
    ComboBox1->setEditText(shown);
  }
}

void TForm1::set_caption(Caption control, const std::string& text) {
  // A handler may set a caption millions of times (Label7 counts the rows
  // thinned); only the last text can ever be seen, so the controls take it
  // when the handler ends or a box opens.
  pending_captions_[static_cast<std::size_t>(control)] = text;
}

void TForm1::apply_captions() {
  for (std::size_t i = 0; i < pending_captions_.size(); ++i) {
    if (!pending_captions_[i]) continue;
    show_caption(static_cast<Caption>(i), *pending_captions_[i]);
    pending_captions_[i].reset();
  }
}

void TForm1::show_caption(Caption control, const std::string& text) {
  const QString caption = display_text(text);
  switch (control) {
    case Caption::Panel6:
      Panel6->set_caption(caption);
      break;
    case Caption::Label5:
      Label5->set_caption(caption);
      break;
    case Caption::Label6:
      Label6->set_caption(caption);
      break;
    case Caption::Label7:
      Label7->set_caption(caption);
      break;
  }
}

void TForm1::show_label5() { Label5->show(); }

std::optional<std::string> TForm1::execute_save_dialog() {
  apply_captions();
  if (!SaveDialog1->Execute(box_owner(), [this](QDialog& dialog) { return run_modal(dialog); })) return std::nullopt;
  return path_bytes(SaveDialog1->FileName);
}

void TForm1::show_message(const std::string& text, const FilePlace&) {
  apply_captions();
  SimpleMessageBox box(title_, display_text(text), box_owner());
  run_modal(box);
}

void TForm1::show_error_report(const std::string& text, const FilePlace&) {
  apply_captions();
  const auto box = build_error_report(title_, display_text(text), box_owner());
  run_modal(*box);
}

QWidget* TForm1::box_owner() { return isVisible() ? this : nullptr; }

int TForm1::run_modal(QDialog& dialog) { return run_modal_ ? run_modal_(dialog) : dialog.exec(); }

bool TForm1::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
      fit_outer_size();
      break;
    default:
      break;
  }
  return handled;
}

void TForm1::fit_outer_size() {
  if (outer_size_fitted_ || !isVisible()) return;
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  const int frame_width = frameGeometry().width() - width();
  const int frame_height = frameGeometry().height() - height();
  if (frame_width == 0 && frame_height == 0) return;  // no frame known (yet)
  outer_size_fitted_ = true;
  resize(kFormWidth - frame_width, kFormHeight - frame_height);
}

}  // namespace lakereport::gui
