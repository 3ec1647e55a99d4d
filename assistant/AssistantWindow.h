// The import assistant's one window. Choose a file (Browse, type its path, or drop it on the
// window) and the page; see the file as a grid cut by the reading its first bytes suggest (the
// window's line rules or a spreadsheet's, the delimiter, titles on line 1, the encoding), each a
// choice that redraws the grid; map the columns to the
// page's fields (set from the titles, or from a mapping saved under a name); check the whole
// file; import it, appending or replacing; and read on a page of its own what the import did.
//
// The window is thin: the grid is a model that reads the file (SourceGrid.h), the check and the
// import run beside the window (CheckJob.h, ImportJob.h, BackgroundJob.h) on the code of the
// tools, and their texts are the tools' own. Every failure ends in one box, shown by the window
// alone through the display it was given, so tests record the texts instead of opening boxes.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assistant/CheckJob.h"
#include "assistant/ColumnMapping.h"
#include "assistant/ImportJob.h"
#include "import/SourceReading.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSettings;
class QStackedWidget;
class QTableView;
class QTimer;

namespace quorvane {

class BackgroundJob;
class MappingStrip;
class SavedMappings;
class SourceGrid;

class AssistantWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows a failure's text in one box (the real one: a critical message box over the window).
  using FailureDisplay = std::function<void(QWidget* over, const QString& text)>;
  // Gives a file to open, or "" (the real one: the file dialog).
  using FileChooser = std::function<QString(QWidget* over)>;
  // Gives the name to save the mapping under, or "" (the real one: an input dialog).
  using NameAsker = std::function<QString(QWidget* over, const QString& suggested)>;

  // settings: where the saved mappings are kept; database: the tables' database ("" for the table
  // files of the working directory). Requires: settings outlives this.
  AssistantWindow(QSettings& settings, std::string database, QWidget* parent = nullptr);
  ~AssistantWindow() override;

  void SetFailureDisplay(FailureDisplay display) { showFailure_ = std::move(display); }
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  void SetNameAsker(NameAsker asker) { askName_ = std::move(asker); }

  // Opens the file: what Browse, the path box and a drop do.
  void OpenFile(const QString& path);

  // For the tests and the benchmark: the parts of the window.
  SourceGrid& grid() const { return *grid_; }
  QTableView* gridView() const { return view_; }
  MappingStrip* strip() const { return strip_; }
  const ColumnMapping& mapping() const { return *mapping_; }
  QComboBox* pageChoice() const { return pageCombo_; }
  QComboBox* rulesChoice() const { return rulesCombo_; }
  QComboBox* delimiterChoice() const { return delimiterCombo_; }
  QComboBox* encodingChoice() const { return encodingCombo_; }
  QCheckBox* keepRefusedChoice() const { return keepRefusedBox_; }
  QCheckBox* titlesChoice() const { return titlesBox_; }
  QComboBox* savedChoice() const { return savedCombo_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* checkButton() const { return checkButton_; }
  QPushButton* importButton() const { return importButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QRadioButton* replaceChoice() const { return replaceRadio_; }
  QRadioButton* updateChoice() const { return updateRadio_; }
  QComboBox* keyChoice() const { return keyCombo_; }
  QCheckBox* clearBlanksChoice() const { return clearBlanksBox_; }
  QPushButton* undoButton() const { return undoButton_; }
  QListWidget* historyList() const { return historyList_; }
  QListWidget* findingsList() const { return findingsList_; }
  QLabel* summaryLabel() const { return summaryLabel_; }
  QLabel* dataFolderLabel() const { return dataFolderLabel_; }
  QLabel* constantsLabel() const { return constantsLabel_; }
  QProgressBar* progressBar() const { return progress_; }
  QStackedWidget* pages() const { return pages_; }
  QLabel* resultTitle() const { return resultTitle_; }
  QPlainTextEdit* resultText() const { return resultText_; }
  QPushButton* backButton() const { return backButton_; }
  bool Busy() const;
  const std::optional<ImportOutcome>& lastImport() const { return lastImport_; }

 signals:
  void checkFinished();
  void importFinished();
  void undoFinished();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  const ImportProfile& Profile() const;
  QString PageKey() const;
  void BuildPrepare(QWidget* page);
  void BuildResult(QWidget* page);
  void SetTabOrder();

  void PageChosen();
  // The reading the choices say, and the choices set to a reading (without redrawing).
  SourceReading ChosenReading() const;
  void ShowReading(const SourceReading& reading);
  // Shows the chosen file by the reading; false, with the failure shown, when it cannot.
  bool ShowFile(const SourceReading& reading);
  void ReadingChosen();
  std::string RejectsFile() const;
  void EntryChosen(int column, int entry);
  void SavedChosen();
  void SaveMapping();
  void RemoveMapping();
  void ColumnsKnown();
  void MappingFromTitles();
  void ShowMapping();
  void UpdateActions();
  void ShowLinesKnown();

  void StartCheck();
  void CheckDone(const CheckOutcome& outcome);
  void FindingChosen(QListWidgetItem* item);
  void StartImport();
  void ImportDone(const ImportOutcome& outcome);
  void CancelJob();
  ImportChoices Choices() const;
  void ShowHistory();
  void StartUndo();
  void Poll();
  void Fail(const QString& text);

  QSettings& settings_;
  const std::string database_;
  std::unique_ptr<SavedMappings> saved_;
  std::unique_ptr<ColumnMapping> mapping_;
  // The mapping as it was when a column's choice got the focus: each field chosen for that column
  // is taken from this, so that walking the fields with the arrow keys takes none of them from
  // the other columns on the way, only the one it stops at.
  std::optional<ColumnMapping> beforeChoice_;
  int choiceColumn_ = -1;
  std::string file_;                     // the file chosen
  std::vector<std::string> fieldNames_;  // of the page's table; empty when it cannot be read
  FailureDisplay showFailure_;
  FileChooser chooseFile_;
  NameAsker askName_;

  SourceGrid* grid_;
  BackgroundJob* job_;
  QTimer* poll_;
  std::atomic<int64_t> checkLines_{0};
  std::atomic<bool> checkStop_{false};
  ImportProgress importProgress_;
  enum class Running { kNothing, kCheck, kImport, kUndo } running_ = Running::kNothing;
  std::optional<ImportOutcome> lastImport_;

  QStackedWidget* pages_;
  QLineEdit* fileEdit_;
  QPushButton* browseButton_;
  QComboBox* pageCombo_;
  QLabel* dataFolderLabel_;
  QComboBox* rulesCombo_;
  QComboBox* delimiterCombo_;
  QCheckBox* titlesBox_;
  QComboBox* encodingCombo_;
  QCheckBox* keepRefusedBox_;
  QComboBox* savedCombo_;
  QPushButton* saveButton_;
  QPushButton* removeButton_;
  QLabel* constantsLabel_;
  QLabel* linesLabel_;
  MappingStrip* strip_;
  QTableView* view_;
  QPushButton* checkButton_;
  QProgressBar* progress_;
  QLabel* summaryLabel_;
  QListWidget* findingsList_;
  QRadioButton* appendRadio_;
  QRadioButton* replaceRadio_;
  QRadioButton* updateRadio_;
  QComboBox* keyCombo_;
  QCheckBox* clearBlanksBox_;
  QPushButton* undoButton_;
  QListWidget* historyList_;
  QPushButton* importButton_;
  QPushButton* cancelButton_;
  QLabel* resultTitle_;
  QPlainTextEdit* resultText_;
  QPushButton* backButton_;
};

}  // namespace quorvane
