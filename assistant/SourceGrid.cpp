#include "assistant/SourceGrid.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>

#include "import/VisibleText.h"

namespace quorvane {

namespace {

constexpr int kPollMilliseconds = 50;

QString Shown(std::string_view value, size_t characters) {
  std::string text;
  const size_t shown = AppendVisible(text, value, false, characters);
  if (shown < value.size()) text += "...";
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int ColumnsOf(const std::string& line, char delimiter) {
  return 1 + static_cast<int>(std::count(line.begin(), line.end(), delimiter));
}

}  // namespace

SourceGrid::SourceGrid(QObject* parent) : QAbstractTableModel(parent) {
  poll_.setInterval(kPollMilliseconds);
  connect(&poll_, &QTimer::timeout, this, &SourceGrid::TakeIndexState);
}

SourceGrid::~SourceGrid() { StopIndexing(); }

void SourceGrid::StopIndexing() {
  poll_.stop();
  stopIndex_.store(true);
  if (indexer_.joinable()) indexer_.join();
  stopIndex_.store(false);
  index_.reset();
}

void SourceGrid::StartIndexing() {
  index_ = std::make_unique<LineIndex>();
  index_->SetDelimiter(delimiter_);
  indexer_ = std::thread([index = index_.get(), path = path_, stop = &stopIndex_] {
    index->Build(path, *stop);
  });
  poll_.start();
}

void SourceGrid::Close() {
  beginResetModel();
  StopIndexing();
  reader_.Close();
  path_.clear();
  firstLines_.clear();
  rows_ = 0;
  columns_ = 0;
  complete_ = false;
  windowStart_ = -1;
  window_.clear();
  windowFields_.clear();
  marks_.clear();
  endResetModel();
}

void SourceGrid::Open(const std::string& path, char delimiter) {
  Close();
  // The first lines, read here: what the grid shows at once and what the survey judges.
  std::vector<std::string> first;
  SourceReader reader;
  reader.Open(path);
  std::string line;
  while (static_cast<int64_t>(first.size()) < kFirstLines && !reader.AtEnd()) {
    reader.ReadLine(line);
    first.push_back(line);
  }
  const bool all = reader.AtEnd();
  reader.Close();

  beginResetModel();
  path_ = path;
  delimiter_ = delimiter;
  firstLines_ = std::move(first);
  rows_ = static_cast<int64_t>(firstLines_.size());
  complete_ = all;
  for (const std::string& each : firstLines_) columns_ = std::max(columns_, ColumnsOf(each, delimiter_));
  reader_.Open(path_);
  endResetModel();
  StartIndexing();
}

void SourceGrid::SetDelimiter(char delimiter) {
  if (path_.empty() || delimiter == delimiter_) {
    delimiter_ = delimiter;
    return;
  }
  beginResetModel();
  StopIndexing();
  delimiter_ = delimiter;
  columns_ = 0;
  for (const std::string& each : firstLines_) columns_ = std::max(columns_, ColumnsOf(each, delimiter_));
  windowStart_ = -1;
  window_.clear();
  windowFields_.clear();
  marks_.clear();
  endResetModel();
  StartIndexing();
}

void SourceGrid::SetTitles(bool titles) {
  if (titles == titles_) return;
  titles_ = titles;
  if (columns_ > 0) emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

FieldList SourceGrid::TitleFields() const {
  if (firstLines_.empty()) return {};
  return SplitLine(firstLines_.front(), delimiter_);
}

void SourceGrid::TakeIndexState() {
  if (!index_) return;
  const LineIndex::State state = index_->Now();
  if (state.maxColumns > columns_) {
    beginInsertColumns(QModelIndex(), columns_, state.maxColumns - 1);
    columns_ = state.maxColumns;
    endInsertColumns();
  }
  if (state.lines > rows_) {
    beginInsertRows(QModelIndex(), static_cast<int>(rows_), static_cast<int>(state.lines - 1));
    rows_ = state.lines;
    endInsertRows();
  }
  const bool done = state.complete || !state.failure.empty();
  if (state.complete) complete_ = true;
  if (done) {
    poll_.stop();
    if (indexer_.joinable()) indexer_.join();
  }
  emit linesKnown(rows_, complete_);
  if (!state.failure.empty()) emit readingFailed(QString::fromUtf8(state.failure.c_str()));
}

bool SourceGrid::Hold(int64_t row) const {
  if (windowStart_ >= 0 && row >= windowStart_ &&
      row < windowStart_ + static_cast<int64_t>(window_.size())) {
    return true;
  }
  // A window starts at a line whose start the index knows, a stride before the row asked for
  // when it can, so that scrolling back a little stays in it.
  int64_t start = 0;
  int64_t offset = 0;
  const int64_t wanted = std::max<int64_t>(0, row - LineIndex::kStride);
  if (wanted >= LineIndex::kStride) {
    if (!index_ || index_->Now().lines <= wanted) return false;
    index_->Nearest(wanted, &start, &offset);
  }
  std::vector<std::string> lines;
  try {
    reader_.Seek(offset);
    std::string line;
    while (static_cast<int64_t>(lines.size()) < kWindowLines && !reader_.AtEnd()) {
      reader_.ReadLine(line);
      lines.push_back(line);
    }
  } catch (const std::exception&) {
    // The file can no longer be read (gone, shortened): the cells stay empty; the index, which
    // reads the same file, reports the failure.
    return false;
  }
  window_ = std::move(lines);
  windowFields_.assign(window_.size(), FieldList());
  for (size_t i = 0; i < window_.size(); ++i) SplitLine(window_[i], delimiter_, windowFields_[i]);
  windowStart_ = start;
  return row < windowStart_ + static_cast<int64_t>(window_.size());
}

const SourceGrid::LineMarks* SourceGrid::MarksOf(int64_t row) const {
  const auto found = marks_.find(row + 1);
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
  const int64_t row = index.row();
  const int column = index.column();
  const LineMarks* marks = MarksOf(row);
  switch (role) {
    case Qt::DisplayRole: {
      if (!Hold(row)) return {};
      const FieldList& fields = windowFields_[static_cast<size_t>(row - windowStart_)];
      if (column >= static_cast<int>(fields.size())) return {};
      return Shown(fields[static_cast<size_t>(column)], kShownCharacters);
    }
    case Qt::ToolTipRole:
      if (marks != nullptr) {
        if (marks->refusedColumn == column + 1 || marks->refusedColumn == 0) return marks->refusal;
        if (!marks->warnings.isEmpty()) return marks->warnings;
      }
      return {};
    case Qt::BackgroundRole:
      if (marks != nullptr && marks->refusedColumn == column + 1) return QBrush(QColor(255, 170, 170));
      if (marks != nullptr && marks->refusedColumn == 0) return QBrush(QColor(255, 215, 215));
      if (marks != nullptr && !marks->warnings.isEmpty()) return QBrush(QColor(255, 243, 196));
      if (titles_ && row == 0) return QBrush(QColor(228, 228, 228));
      {
        if (!Hold(row)) return {};
        const FieldList& fields = windowFields_[static_cast<size_t>(row - windowStart_)];
        if (column >= static_cast<int>(fields.size())) return QBrush(QColor(240, 240, 240));
      }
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
    const LineMarks* marks = MarksOf(section);
    if (role == Qt::DisplayRole) {
      QString number = QString::number(section + 1);
      if (marks != nullptr && marks->refusedColumn >= 0) return QStringLiteral("\u2716 ") + number;
      if (marks != nullptr) return QStringLiteral("! ") + number;
      return number;
    }
    if (role == Qt::ToolTipRole && marks != nullptr) {
      QString tip = marks->refusal;
      if (!marks->warnings.isEmpty()) tip += (tip.isEmpty() ? "" : "\n") + marks->warnings;
      return tip;
    }
    if (role == Qt::ForegroundRole && marks != nullptr && marks->refusedColumn >= 0) {
      return QBrush(QColor(170, 0, 0));
    }
    return {};
  }
  if (role == Qt::DisplayRole) {
    QString heading = QString::number(section + 1);
    if (titles_ && !firstLines_.empty()) {
      const FieldList titles = TitleFields();
      if (section < static_cast<int>(titles.size())) {
        heading += "\n" + Shown(titles[static_cast<size_t>(section)], 40);
      }
    }
    return heading;
  }
  return {};
}

void SourceGrid::SetFindings(const CheckFindings& findings) {
  marks_.clear();
  for (const Finding& finding : findings.findings) {
    if (finding.line <= 0) continue;
    LineMarks& marks = marks_[finding.line];
    const QString text = QString::fromUtf8(finding.text.c_str());
    if (finding.refused) {
      marks.refusedColumn = finding.column;
      marks.refusal = text;
    } else {
      marks.warnings += (marks.warnings.isEmpty() ? "" : "\n") + text;
    }
  }
  if (rows_ > 0 && columns_ > 0) {
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_) - 1, columns_ - 1));
    emit headerDataChanged(Qt::Vertical, 0, static_cast<int>(rows_) - 1);
  }
}

void SourceGrid::ClearFindings() {
  marks_.clear();
  if (rows_ > 0 && columns_ > 0) {
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_) - 1, columns_ - 1));
    emit headerDataChanged(Qt::Vertical, 0, static_cast<int>(rows_) - 1);
  }
}

}  // namespace quorvane
