// The grid of a source file: a table model whose rows are the file's lines as the chosen reading
// gives them (SourceLines.h: the window's line rules or a spreadsheet's, a header row taken off
// as the column titles) and whose columns are their fields, every value shown as the encoding
// reads it with the escapes of `--preview` (CellText.h). It reads the file lazily: the first
// lines at once when a file is opened, the line starts of the rest noted in a thread of its own
// (LineIndex.h) while the grid is already shown, and only the window of lines around what the
// view asks for held in memory. So a file of millions of lines opens as fast as a small one and
// never holds the window up.
//
// Rows are numbered by the physical line of the file each begins on, the numbers the check and
// the import give. The findings of a check mark the grid: a refused cell red with the check's
// line as its tip, a line with warnings marked beside its number.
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
#include "import/SourceLines.h"
#include "import/SourceReading.h"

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

  // Shows the file as reading reads it: reads its first lines now (raising the reading's error,
  // such as "File not found", with the grid left empty) and starts noting the rest.
  void Open(const std::string& path, const SourceReading& reading);
  // The same file by another reading; the marks go.
  void SetReading(const SourceReading& reading);
  void Close();

  const std::string& path() const { return path_; }
  const SourceReading& reading() const { return reading_; }
  // The header's titles (none without a header).
  const std::vector<std::string>& titles() const { return titles_; }
  // Lines known so far, and whether they are all the file holds.
  int64_t lineCount() const { return rows_; }
  bool complete() const { return complete_; }
  // The row of the line that begins on sourceLine, -1 when it is not known (yet).
  int RowOfSourceLine(int64_t sourceLine) const;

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
  struct Row {
    int64_t sourceLine = 0;
    std::vector<std::string> fields;
  };
  struct LineMarks {
    int refusedColumn = -1;  // from 1; 0 refused at no column; -1 not refused
    QString refusal;
    QString warnings;
    QString update;  // the plan's change of the line's record, for an update by key
  };

  void StopIndexing();
  void StartIndexing();
  void TakeIndexState();
  void MarksChanged();
  // Makes the window hold row; nullptr when the row cannot be read now.
  const Row* Hold(int64_t row) const;
  const LineMarks* MarksOf(const Row* row) const;

  std::string path_;
  SourceReading reading_;
  std::vector<std::string> titles_;
  int64_t rows_ = 0;
  int columns_ = 0;
  bool complete_ = false;

  std::unique_ptr<LineIndex> index_;
  std::atomic<bool> stopIndex_{false};
  std::thread indexer_;
  QTimer poll_;

  // The window of lines held; the reader it is read through.
  mutable std::unique_ptr<SourceLines> reader_;
  mutable int64_t windowStart_ = -1;
  mutable std::vector<Row> window_;

  std::unordered_map<int64_t, LineMarks> marks_;  // by the physical line a line begins on
};

}  // namespace quorvane
