// The form unit: TForm1, the one window of the program. It builds its
// controls in code from the form description, wires ComboBox1's change and
// Button1's click to the handlers of the core, and shows the program's
// messages and the error report.
//
// The modal steps (the simple message box, the error report and
// SaveDialog1) each build their real dialog and hand it to one function,
// the modal runner, which shows it and waits. The program uses QDialog::exec;
// a test passes a runner that reads the dialog it gets (a SimpleMessageBox,
// a QMessageBox or a QFileDialog) and answers it at once, which is the only
// way to see them without a user, because FormCreate already runs inside the
// constructor.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/label.h"
#include "app/panel.h"
#include "app/save_dialog.h"
#include "core/system/lakereport.h"

class QComboBox;
class QDialog;
class QPushButton;

namespace lakereport::gui {

class TForm1 : public QWidget, public lakereport::Window {
  Q_OBJECT

 public:
  /// Shows a modal dialog and gives its result; see the top of this file.
  using ModalRunner = std::function<int(QDialog&)>;

  /// Builds the window and all its controls from the form's table
  /// (form_table.h), then runs FormCreate. The window is not shown
  /// yet. `working_data` must outlive the window; the handlers use the
  /// services of `environment`.
  TForm1(WorkingData& working_data, Environment environment, ModalRunner run_modal = {});
  ~TForm1() override;

  // The components, in the order of the form description. The form owns them.
  TPanel* Panel1;
  QComboBox* ComboBox1;
  TLabel* Label1;
  TPanel* Panel2;
  TPanel* Panel3;
  TPanel* Panel4;
  TPanel* Panel5;
  QPushButton* Button1;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label4;
  TSaveDialog* SaveDialog1;
  TPanel* Panel6;
  TLabel* Label5;
  TPanel* Panel7;
  TLabel* Label6;
  TPanel* Panel8;
  TLabel* Label7;
  TLabel* Label8;
  TLabel* Label9;

  // The three handlers. Each runs the core's handler of the same name; an
  // error that escapes it goes to the error report and the window goes on.
  // The sender is not used.
  void Button1Click(QObject* Sender);
  void FormCreate(QObject* Sender);
  void ComboBox1Change(QObject* Sender);

  // The window operations the core's handlers use.
  int combo_item_index() override;
  void append_combo_item(const std::string& text) override;
  void set_caption(Caption control, const std::string& text) override;
  void show_label5() override;
  std::optional<std::string> execute_save_dialog() override;
  void show_message(const std::string& text, const FilePlace& place, MessageKind kind) override;
  void show_error_report(const std::string& text, const FilePlace& place) override;

  /// The application title, the caption of both boxes.
  QString application_title() const { return title_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void build_controls();
  void wire_events();
  void fit_outer_size();
  QWidget* box_owner();
  int run_modal(QDialog& dialog);
  void apply_captions();
  void show_caption(Caption control, const std::string& text);

  WorkingData& data_;
  const Environment environment_;
  std::array<std::optional<std::string>, 4> pending_captions_;  // by Caption
  ModalRunner run_modal_;
  QString title_;
  bool outer_size_fitted_ = false;
};

}  // namespace lakereport::gui
