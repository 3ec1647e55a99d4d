/*
 * Serves a view's cells and headers from a held window of parsed lines, while a second thread
 * records where the later lines start. Open reads the first lines itself and then starts that
 * thread; the timer calls TakeIndexState, which turns the thread's progress into inserted rows and
 * columns. Each cell or row header goes through Hold, which moves the window when the row lies
 * outside it. The model's members change only on the model's own thread; the indexer shares just
 * the LineIndex and the stop flag, so it must be joined before either is reset.
 */
#include "assistant/SourceGrid.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "assistant/CellText.h"

namespace quorvane {

namespace {

constexpr int kPollMilliseconds = 50;

// Reads up to `count` lines from where source stands.
std::vector<std::string> Copied(const FieldList& fields) {
  // The fields become strings of their own, because the callers pass the same FieldList to
  // ReadLine again for the next line.
  return std::vector<std::string>(fields.begin(), fields.end());
}

}  // namespace

SourceGrid::SourceGrid(QObject* parent) : QAbstractTableModel(parent) {
  // The timer only gets its interval here; StartIndexing starts it, and it stops when the index
  // finishes, fails or is dropped.
  poll_.setInterval(kPollMilliseconds);
  connect(&poll_, &QTimer::timeout, this, &SourceGrid::TakeIndexState);
}

// A std::thread destroyed while joinable ends the program, and the thread uses members of this
// object, so it is joined first.
SourceGrid::~SourceGrid() { StopIndexing(); }

// The order matters: the flag asks Build to end, the join waits for it, and only then is the flag
// lowered for the next run and the index freed, since the thread holds bare pointers to both.
// Without a running thread this does no harm, so Close may call it at any time.
void SourceGrid::StopIndexing() {
  poll_.stop();
  stopIndex_.store(true);
  if (indexer_.joinable()) indexer_.join();
  stopIndex_.store(false);
  index_.reset();
}

void SourceGrid::StartIndexing() {
  index_ = std::make_unique<LineIndex>();
  // Path and reading are captured by value, so the thread never reads path_ or reading_, which the
  // grid may change.
  indexer_ = std::thread([index = index_.get(), path = path_, reading = reading_,
                          stop = &stopIndex_] { index->Build(path, reading, *stop); });
  poll_.start();
}

void SourceGrid::Close() {
  beginResetModel();
  // The thread is stopped inside the reset, before the reader, path and rows it belongs to are
  // cleared.
  StopIndexing();
  reader_.reset();
  path_.clear();
  titles_.clear();
  rows_ = 0;
  columns_ = 0;
  complete_ = false;
  windowStart_ = -1;
  window_.clear();
  marks_.clear();
  endResetModel();
}

void SourceGrid::Open(const std::string& path, const SourceReading& reading) {
  // Closing first means that an exception from the reading below leaves an empty, consistent grid.
  // Close also ends its own model reset before the one further down begins.
  Close();
  // The first lines, read here: what the grid shows at once.
  auto source = std::make_unique<SourceLines>(reading);
  source->Open(path);
  std::vector<Row> first;
  std::string line;
  FieldList fields;
  // Everything is read into locals, and the members are set only once no more reading can throw.
  while (static_cast<int64_t>(first.size()) < kFirstLines && !source->AtEnd()) {
    source->ReadLine(line, fields);
    first.push_back({source->reader().FirstSourceLine(), Copied(fields)});
  }
  const bool all = source->AtEnd();

  beginResetModel();
  path_ = path;
  reading_ = reading;
  titles_ = source->titles();
  window_ = std::move(first);
  windowStart_ = 0;
  rows_ = static_cast<int64_t>(window_.size());
  complete_ = all;
  columns_ = static_cast<int>(titles_.size());
  // The widest line counts as well as the header: with 3 titles and a line of 5 fields the grid
  // has 5 columns. Wider lines found later add columns in TakeIndexState.
  for (const Row& row : window_) columns_ = std::max(columns_, static_cast<int>(row.fields.size()));
  reader_ = std::move(source);
  endResetModel();
  StartIndexing();
}

void SourceGrid::SetReading(const SourceReading& reading) {
  if (path_.empty()) {
    reading_ = reading;
    return;
  }
  // The path is copied because Open takes it by reference and its call to Close clears path_
  // before using it.
  Open(std::string(path_), reading);
}

// Brings the model up to one snapshot of the index. Rows and columns only grow here: while the
// index is still behind the first lines already shown, nothing is inserted.
void SourceGrid::TakeIndexState() {
  if (!index_) return;
  const LineIndex::State state = index_->Now();
  if (state.maxColumns > columns_) {
    beginInsertColumns(QModelIndex(), columns_, state.maxColumns - 1);
    columns_ = state.maxColumns;
    endInsertColumns();
  }
  if (state.lines > rows_) {
    // Both bounds are inclusive: with 300 rows shown and 1000 lines known, rows 300 to 999 are
    // inserted.
    beginInsertRows(QModelIndex(), static_cast<int>(rows_), static_cast<int>(state.lines - 1));
    rows_ = state.lines;
    endInsertRows();
  }
  const bool done = state.complete || !state.failure.empty();
  if (state.complete) complete_ = true;
  // Polling ends on failure too, but index_ is kept, because Hold still needs its line starts to
  // move the window.
  if (done) {
    poll_.stop();
    if (indexer_.joinable()) indexer_.join();
  }
  // Emitted after the insertions, so a receiver that asks the model finds the new rows already
  // there.
  emit linesKnown(rows_, complete_);
  if (!state.failure.empty()) emit readingFailed(QString::fromUtf8(state.failure.c_str()));
}

// The pointer returned stays valid only until the next call that moves the window, so callers must
// finish with one row before asking for another.
const SourceGrid::Row* SourceGrid::Hold(int64_t row) const {
  if (windowStart_ >= 0 && row >= windowStart_ &&
      row < windowStart_ + static_cast<int64_t>(window_.size())) {
    return &window_[static_cast<size_t>(row - windowStart_)];
  }
  // Beyond the window a row can be reached only once the index has passed it.
  if (!reader_ || !index_ || index_->Now().lines <= row) return nullptr;
  // A window starts at a line whose start the index knows, a stride before the row asked for
  // when it can, so that scrolling back a little stays in it.
  int64_t start = 0;
  // Nearest also sets start, the row number of the line at that offset. It becomes windowStart_,
  // so the rows read from there keep their right numbers.
  const LineIndex::Start at =
      index_->Nearest(std::max<int64_t>(0, row - LineIndex::kStride), &start);
  std::vector<Row> rows;
  try {
    reader_->reader().Seek(at.offset, at.sourceLine);
    std::string line;
    FieldList fields;
    while (static_cast<int64_t>(rows.size()) < kWindowLines && !reader_->AtEnd()) {
      reader_->ReadLine(line, fields);
      rows.push_back({reader_->reader().FirstSourceLine(), Copied(fields)});
    }
  } catch (const std::exception&) {
    // The file can no longer be read as it was indexed (gone, changed): the cells stay empty;
    // the index, which reads the same file, reports such failures.
    return nullptr;
  }
  // The window is replaced only after the whole read succeeded; an exception leaves the old one in
  // place. With start 4000 and a full read it holds rows 4000 to 5023.
  window_ = std::move(rows);
  windowStart_ = start;
  if (row >= windowStart_ + static_cast<int64_t>(window_.size())) return nullptr;
  return &window_[static_cast<size_t>(row - windowStart_)];
}

int SourceGrid::RowOfSourceLine(int64_t sourceLine) const {
  // Under the window's rules a line is one physical line: its row is its number, less a header.
  if (reading_.rules == LineRules::kPlain) {
    const int64_t row = sourceLine - 1 - (reading_.header ? 1 : 0);
    return row >= 0 && row < rows_ ? static_cast<int>(row) : -1;
  }
  int64_t start = 0;
  LineIndex::Start at;
  if (!index_ || !index_->BeforeSourceLine(sourceLine, &start, &at)) {
    start = 0;
  }
  // A line may cover several physical lines here, so the rows are walked from the nearest known
  // start. Their numbers rise, so the first larger one proves that no line begins on sourceLine.
  for (int64_t row = start; row < rows_; ++row) {
    const Row* held = Hold(row);
    if (held == nullptr) return -1;
    if (held->sourceLine == sourceLine) return static_cast<int>(row);
    if (held->sourceLine > sourceLine) return -1;
  }
  return -1;
}

// Marks are keyed by physical line, not by row, so they stay right wherever the window moves.
const SourceGrid::LineMarks* SourceGrid::MarksOf(const Row* row) const {
  if (row == nullptr || marks_.empty()) return nullptr;
  const auto found = marks_.find(row->sourceLine);
  return found == marks_.end() ? nullptr : &found->second;
}

int SourceGrid::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_);
}

int SourceGrid::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant SourceGrid::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int column = index.column();
  const Row* row = Hold(index.row());
  if (row == nullptr) return {};
  const LineMarks* marks = MarksOf(row);
  const bool inLine = column < static_cast<int>(row->fields.size());
  switch (role) {
    case Qt::DisplayRole:
      if (!inLine) return {};
      return CellText(row->fields[static_cast<size_t>(column)], reading_.encoding,
                      kShownCharacters);
    case Qt::ToolTipRole:
      if (marks != nullptr) {
        // refusedColumn counts from 1 and the model from 0: a refusal at column 3 shows on column
        // 2 here, and one at 0 on every cell of the line. Other cells of the line fall through to
        // its warnings, then to its update.
        if (marks->refusedColumn == column + 1 || marks->refusedColumn == 0) return marks->refusal;
        if (!marks->warnings.isEmpty()) return marks->warnings;
        if (!marks->update.isEmpty()) return marks->update;
      }
      return {};
    case Qt::BackgroundRole:
      // The first match wins, from the refused cell down to the line's update; the grey of a
      // missing field shows only on lines without such a mark.
      if (marks != nullptr && marks->refusedColumn == column + 1)
        return QBrush(QColor(255, 170, 170));
      if (marks != nullptr && marks->refusedColumn == 0) return QBrush(QColor(255, 215, 215));
      if (marks != nullptr && !marks->warnings.isEmpty()) return QBrush(QColor(255, 243, 196));
      if (marks != nullptr && !marks->update.isEmpty()) return QBrush(QColor(214, 232, 255));
      if (!inLine) return QBrush(QColor(240, 240, 240));  // the line has no such column
      return {};
    case Qt::ForegroundRole:
      if (marks != nullptr && marks->refusedColumn == column + 1) return QBrush(QColor(140, 0, 0));
      return {};
    default:
      return {};
  }
}

QVariant SourceGrid::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    const Row* row = Hold(section);
    if (row == nullptr) return {};
    const LineMarks* marks = MarksOf(row);
    if (role == Qt::DisplayRole) {
      const QString number = QString::number(row->sourceLine);
      if (marks != nullptr && marks->refusedColumn >= 0) return QStringLiteral("\u2716 ") + number;
      if (marks != nullptr && !marks->warnings.isEmpty()) return QStringLiteral("! ") + number;
      // A mark with neither refusal nor warnings can only come from an update.
      if (marks != nullptr) return QStringLiteral("\u270E ") + number;
      return number;
    }
    if (role == Qt::ToolTipRole && marks != nullptr) {
      // Unlike a cell's tip, which picks one text, the row's tip joins all that the line has.
      QString tip = marks->refusal;
      if (!marks->warnings.isEmpty()) tip += (tip.isEmpty() ? "" : "\n") + marks->warnings;
      if (!marks->update.isEmpty()) tip += (tip.isEmpty() ? "" : "\n") + marks->update;
      return tip;
    }
    if (role == Qt::ForegroundRole && marks != nullptr && marks->refusedColumn >= 0) {
      return QBrush(QColor(170, 0, 0));
    }
    return {};
  }
  if (role == Qt::DisplayRole) {
    QString heading = QString::number(section + 1);
    // Lines may have more fields than the header has titles; those columns show their number
    // alone.
    if (section < static_cast<int>(titles_.size())) {
      heading += "\n" + CellText(titles_[static_cast<size_t>(section)], reading_.encoding, 40);
    }
    return heading;
  }
  return {};
}

void SourceGrid::MarksChanged() {
  // Without rows or columns the corner indexes would be invalid. The row headers need a signal of
  // their own, as dataChanged covers cells only.
  if (rows_ > 0 && columns_ > 0) {
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_) - 1, columns_ - 1));
    emit headerDataChanged(Qt::Vertical, 0, static_cast<int>(rows_) - 1);
  }
}

void SourceGrid::SetFindings(const CheckFindings& findings) {
  marks_.clear();
  for (const Finding& finding : findings.findings) {
    // Findings without a line have no row to mark.
    if (finding.line <= 0) continue;
    LineMarks& marks = marks_[finding.line];
    const QString text = QString::fromUtf8(finding.text.c_str());
    if (finding.refused) {
      marks.refusedColumn = finding.column;
      marks.refusal = text;
    } else if (finding.update) {
      marks.update = text;
    } else {
      // Several warnings on one line are kept, one under the other.
      marks.warnings += (marks.warnings.isEmpty() ? "" : "\n") + text;
    }
  }
  MarksChanged();
}

void SourceGrid::ClearFindings() {
  if (marks_.empty()) return;
  marks_.clear();
  MarksChanged();
}

}  // namespace quorvane
