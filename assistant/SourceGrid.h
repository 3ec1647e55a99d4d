// The grid of a source file: a table model whose rows are the file's lines as the import reads
// them (SourceReader.h) and whose columns are those lines cut at the chosen delimiter
// (SplitLine.h), every value shown with the escapes of `--preview` (VisibleText.h). It reads the
// file lazily: the first lines at once when a file is opened, the line starts of the rest noted
// in a thread of its own (LineIndex.h) while the grid is already shown, and only the window of
// lines around what the view asks for held in memory. So a file of millions of lines opens as
// fast as a small one and never holds the window up.
//
// With titles on, line 1's values head the columns (the line itself stays in the grid: the
// import reads it like any other). The findings of a check mark the grid: a refused cell red with
// the check's line as its tip, a line with warnings marked beside its number.
#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "assistant/CheckFindings.h"
#include "assistant/LineIndex.h"
#include "import/SourceReader.h"
#include "import/SplitLine.h"

namespace quorvane {

class SourceGrid : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The lines read at once when a file is opened, and the lines of the window held.
  static constexpr int64_t kFirstLines = 300;
  static constexpr int64_t kWindowLines = 1024;
  // What a cell shows of a long value, in characters.
  static constexpr size_t kShownCharacters = 200;

  explicit SourceGrid(QObject* parent = nullptr);
  ~SourceGrid() override;

  // Shows the file cut at delimiter: reads its first lines now (raising the reader's error, such
  // as "File not found.", with the grid left empty) and starts noting the rest.
  void Open(const std::string& path, char delimiter);
  // The same file cut at another delimiter; the marks go.
  void SetDelimiter(char delimiter);
  void SetTitles(bool titles);
  void Close();

  const std::string& path() const { return path_; }
  char delimiter() const { return delimiter_; }
  bool titles() const { return titles_; }
  // The first lines read when the file was opened, for the survey's guess.
  const std::vector<std::string>& firstLines() const { return firstLines_; }
  // Line 1 cut at the delimiter (empty without lines).
  FieldList TitleFields() const;
  // Lines known so far, and whether they are all the file holds.
  int64_t lineCount() const { return rows_; }
  bool complete() const { return complete_; }

  void SetFindings(const CheckFindings& findings);
  void ClearFindings();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // The index took in more lines (or finished, or stopped at a failure of its reading).
  void linesKnown(qint64 lines, bool complete);
  void readingFailed(const QString& message);

 private:
  struct LineMarks {
    int refusedColumn = -1;  // from 1; 0 refused at no column; -1 not refused
    QString refusal;
    QString warnings;
  };

  void StopIndexing();
  void StartIndexing();
  void TakeIndexState();
  // Makes the window hold row; false when the row cannot be read now.
  bool Hold(int64_t row) const;
  const LineMarks* MarksOf(int64_t row) const;

  std::string path_;
  char delimiter_ = ',';
  bool titles_ = false;
  std::vector<std::string> firstLines_;
  int64_t rows_ = 0;
  int columns_ = 0;
  bool complete_ = false;

  std::unique_ptr<LineIndex> index_;
  std::atomic<bool> stopIndex_{false};
  std::thread indexer_;
  QTimer poll_;

  // The window of lines held, with their fields.
  mutable SourceReader reader_;
  mutable int64_t windowStart_ = -1;
  mutable std::vector<std::string> window_;
  mutable std::vector<FieldList> windowFields_;

  std::unordered_map<int64_t, LineMarks> marks_;  // by line, from 1
};

}  // namespace quorvane
