// The program's one window, Form1: the Customers and Products pages with their "Field #" boxes,
// Comma/Tab choices, Append boxes and buttons, the help memo and the progress bar, all built from
// the stored layout Unit1.ui. The window owns the database objects, the open dialog, the
// progress bar and the program-wide SelectedSourceFile, and runs both imports through ImportRun
// inside the Import buttons' click handlers.
//
// Guarantees:
//  - FormActivate runs once, at the window's first activation (not after a dialog, a message
//    box or a switch between programs).
//  - Every error a handler raises ends that handler and goes to the application's error display;
//    nothing is undone, and what an interrupted import left open stays open until the window is
//    destroyed, which closes the table (dropping a pending record) and the connection.
//  - The regional settings are read at start and again when the system locale changes; an
//    import uses the settings it started with.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/BoxTexts.h"
#include "app/OpenDialog.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"
#include "platform/RegionalSettings.h"

class QEvent;
class QLineEdit;

namespace Ui {
class TForm1;
}

namespace quorvane {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The database objects, used by the imports. The connection outlives the table bound to it.
  TAdsConnection AdsConnection1;
  TAdsTable AdsTable1;
  OpenDialog OpenDialog1;
  // Program-wide: the full path of the file to import; empty means none is chosen.
  std::string SelectedSourceFile;

 private slots:
  void btnCCancelClick();
  void btnChelpClick();
  void btnCBrowseClick();
  void btnCClearClick();
  void btnCImportClick();
  void FormActivate();
  void btnPImportClick();

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ConnectHandlers();
  void ApplyStoredLook();
  void RunImport(const ImportProfile& profile, bool commaChosen, bool appendChosen);

  std::unique_ptr<Ui::TForm1> ui_;
  std::vector<QLineEdit*> boxes_;  // Edit1, Edit2, ...: the pages' boxes in their order
  ImportState state_;
  RegionalSettings settings_;
  bool activated_ = false;
};

}  // namespace quorvane
