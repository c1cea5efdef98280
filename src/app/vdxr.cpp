#include "app/vdxr.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

#include "app/form_builder.h"
#include "app/message_boxes.h"
#include "app/screen_text.h"

namespace lakereport::gui {

TForm1::TForm1(WorkingData& working_data, Environment environment, ModalRunner run_modal)
    : QWidget(nullptr), data_(working_data), environment_(std::move(environment)), run_modal_(std::move(run_modal)) {
  const QString program = QCoreApplication::arguments().value(0);
  title_ = display_text(lakereport::application_title(path_bytes(program)));
  build_controls();
  wire_events();
  FormCreate(this);
}

TForm1::~TForm1() = default;

void TForm1::build_controls() {
  build_form(*this, form::kForm1, form::kForm1Controls);
  Panel1 = findChild<TPanel*>(QStringLiteral("Panel1"));
  ComboBox1 = findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  Label1 = findChild<TLabel*>(QStringLiteral("Label1"));
  Panel2 = findChild<TPanel*>(QStringLiteral("Panel2"));
  Panel3 = findChild<TPanel*>(QStringLiteral("Panel3"));
  Panel4 = findChild<TPanel*>(QStringLiteral("Panel4"));
  Panel5 = findChild<TPanel*>(QStringLiteral("Panel5"));
  Button1 = findChild<QPushButton*>(QStringLiteral("Button1"));
  Label2 = findChild<TLabel*>(QStringLiteral("Label2"));
  Label3 = findChild<TLabel*>(QStringLiteral("Label3"));
  Label4 = findChild<TLabel*>(QStringLiteral("Label4"));
  SaveDialog1 = findChild<TSaveDialog*>(QStringLiteral("SaveDialog1"));
  Panel6 = findChild<TPanel*>(QStringLiteral("Panel6"));
  Label5 = findChild<TLabel*>(QStringLiteral("Label5"));
  Panel7 = findChild<TPanel*>(QStringLiteral("Panel7"));
  Label6 = findChild<TLabel*>(QStringLiteral("Label6"));
  Panel8 = findChild<TPanel*>(QStringLiteral("Panel8"));
  Label7 = findChild<TLabel*>(QStringLiteral("Label7"));
  Label8 = findChild<TLabel*>(QStringLiteral("Label8"));
  Label9 = findChild<TLabel*>(QStringLiteral("Label9"));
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
  lakereport::run_guarded(*this, [this] { lakereport::FormCreate(data_, environment_, *this); });
  apply_captions();
}

void TForm1::ComboBox1Change(QObject*) {
  lakereport::run_guarded(*this, [this] { lakereport::ComboBox1Change(data_, *this); });
  apply_captions();
}

void TForm1::Button1Click(QObject*) {
  lakereport::run_guarded(*this, [this] { lakereport::Button1Click(data_, environment_, *this); });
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
    case Caption::Panel6: return Panel6->set_caption(caption);
    case Caption::Label5: return Label5->set_caption(caption);
    case Caption::Label6: return Label6->set_caption(caption);
    case Caption::Label7: return Label7->set_caption(caption);
  }
}

void TForm1::show_label5() { Label5->show(); }

std::optional<std::string> TForm1::execute_save_dialog() {
  apply_captions();
  if (!SaveDialog1->Execute(box_owner(), [this](QDialog& dialog) { return run_modal(dialog); })) return std::nullopt;
  return path_bytes(SaveDialog1->FileName);
}

void TForm1::show_message(const std::string& text, const FilePlace&, MessageKind) {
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
  resize(form::kForm1.outer.width - frame_width, form::kForm1.outer.height - frame_height);
}

}  // namespace lakereport::gui
