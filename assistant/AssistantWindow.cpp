#include "assistant/AssistantWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "assistant/BackgroundJob.h"
#include "assistant/MappingStrip.h"
#include "assistant/ReadingGuess.h"
#include "assistant/SavedMappings.h"
#include "assistant/SourceGrid.h"
#include "db/TAdsConnection.h"
#include "engine/TableFileSet.h"
#include "import/reading/VisibleText.h"
#include "import/run/ErrorText.h"
#include "import/run/ImportChoices.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

constexpr int kPollMilliseconds = 100;

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(const QString& text) { return text.toUtf8().toStdString(); }

QString WithoutLastLineFeed(QString text) {
  while (text.endsWith('\n')) text.chop(1);
  return text;
}

bool SameReading(const SourceReading& a, const SourceReading& b) {
  return a.rules == b.rules && a.delimiter == b.delimiter && a.header == b.header &&
         a.encoding == b.encoding;
}

void ShowInBox(QWidget* over, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvane Import Assistant"), text,
                  QMessageBox::Ok, over);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString AskForFile(QWidget* over) {
  return QFileDialog::getOpenFileName(
      over, QStringLiteral("Choose the list to import"), QString(),
      QStringLiteral("Lists (*.csv *.txt *.tab *.tsv);;All files (*)"));
}

QString AskForName(QWidget* over, const QString& suggested) {
  return QInputDialog::getText(over, QStringLiteral("Save the mapping"),
                               QStringLiteral("Name of the &mapping (the supplier, for instance):"),
                               QLineEdit::Normal, suggested);
}

}  // namespace

AssistantWindow::AssistantWindow(QSettings& settings, std::string database, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      database_(std::move(database)),
      saved_(std::make_unique<SavedMappings>(settings)),
      mapping_(std::make_unique<ColumnMapping>(CustomerProfile)),
      showFailure_(ShowInBox),
      chooseFile_(AskForFile),
      askName_(AskForName),
      grid_(new SourceGrid(this)),
      job_(new BackgroundJob(this)),
      poll_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Quorvane Import Assistant"));
  setAcceptDrops(true);
  pages_ = new QStackedWidget(this);
  auto* prepare = new QWidget(pages_);
  auto* result = new QWidget(pages_);
  BuildPrepare(prepare);
  BuildResult(result);
  pages_->addWidget(prepare);
  pages_->addWidget(result);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  SetTabOrder();

  poll_->setInterval(kPollMilliseconds);
  connect(poll_, &QTimer::timeout, this, &AssistantWindow::Poll);
  connect(grid_, &SourceGrid::linesKnown, this, &AssistantWindow::ShowLinesKnown);
  connect(grid_, &SourceGrid::readingFailed, this, &AssistantWindow::Fail);
  connect(grid_, &QAbstractItemModel::columnsInserted, this, &AssistantWindow::ColumnsKnown);
  connect(grid_, &QAbstractItemModel::modelReset, this, &AssistantWindow::ColumnsKnown);

  // Sizes in units of the system font, so that a larger font makes a larger window.
  const QFontMetrics metrics(font());
  resize(metrics.averageCharWidth() * 150, metrics.height() * 45);
  PageChosen();
  fileEdit_->setFocus();
}

AssistantWindow::~AssistantWindow() {
  checkStop_.store(true);
  importProgress_.cancel.store(true);
  job_->Wait();
}

void AssistantWindow::BuildPrepare(QWidget* page) {
  auto* fileLabel = new QLabel(QStringLiteral("&File:"), page);
  fileEdit_ = new QLineEdit(page);
  fileEdit_->setPlaceholderText(
      QStringLiteral("the list to import: Browse, type its path, or drop it here"));
  fileLabel->setBuddy(fileEdit_);
  browseButton_ = new QPushButton(QStringLiteral("&Browse..."), page);
  auto* pageLabel = new QLabel(QStringLiteral("&Page:"), page);
  pageCombo_ = new QComboBox(page);
  pageCombo_->addItems({QStringLiteral("Customers"), QStringLiteral("Products")});
  pageLabel->setBuddy(pageCombo_);
  dataFolderLabel_ = new QLabel(page);
  dataFolderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dataFolderLabel_->setWordWrap(true);

  auto* rulesLabel = new QLabel(QStringLiteral("&Reading:"), page);
  rulesCombo_ = new QComboBox(page);
  rulesCombo_->addItems({QStringLiteral("Lines end at CR (the window's)"),
                         QStringLiteral("Spreadsheet (quoted values, any line end)")});
  rulesLabel->setBuddy(rulesCombo_);
  auto* delimiterLabel = new QLabel(QStringLiteral("&Delimiter:"), page);
  delimiterCombo_ = new QComboBox(page);
  delimiterCombo_->addItems({QStringLiteral("Comma (,)"), QStringLiteral("Tab"),
                             QStringLiteral("Semicolon (;)"), QStringLiteral("Vertical bar (|)")});
  delimiterLabel->setBuddy(delimiterCombo_);
  titlesBox_ = new QCheckBox(QStringLiteral("Line 1 holds the column &titles"), page);
  auto* encodingLabel = new QLabel(QStringLiteral("&Encoding:"), page);
  encodingCombo_ = new QComboBox(page);
  encodingCombo_->addItems({QStringLiteral("Bytes as they are"), QStringLiteral("UTF-8"),
                            QStringLiteral("Windows-1252"), QStringLiteral("Latin-1")});
  encodingLabel->setBuddy(encodingCombo_);
  auto* savedLabel = new QLabel(QStringLiteral("Saved &mapping:"), page);
  savedCombo_ = new QComboBox(page);
  savedCombo_->setMinimumContentsLength(16);
  savedLabel->setBuddy(savedCombo_);
  saveButton_ = new QPushButton(QStringLiteral("&Save mapping..."), page);
  removeButton_ = new QPushButton(QStringLiteral("Remo&ve"), page);
  constantsLabel_ = new QLabel(page);
  constantsLabel_->setWordWrap(true);

  auto* gridLabel =
      new QLabel(QStringLiteral("&Grid: the file as the import reads it, one line per row; "
                                "above each column the field it feeds"),
                 page);
  linesLabel_ = new QLabel(page);
  view_ = new QTableView(page);
  view_->setModel(grid_);
  view_->setWordWrap(false);
  view_->setSelectionBehavior(QAbstractItemView::SelectItems);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
  view_->horizontalHeader()->setDefaultSectionSize(QFontMetrics(font()).averageCharWidth() * 22);
  view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  gridLabel->setBuddy(view_);
  strip_ = new MappingStrip(view_, page);

  checkButton_ = new QPushButton(QStringLiteral("&Check every line"), page);
  progress_ = new QProgressBar(page);
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  summaryLabel_ = new QLabel(page);
  summaryLabel_->setWordWrap(true);
  summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* findingsLabel =
      new QLabel(QStringLiteral("&Lines to look at (Enter shows the line in the grid):"), page);
  findingsList_ = new QListWidget(page);
  findingsLabel->setBuddy(findingsList_);

  auto* modeBox = new QGroupBox(QStringLiteral("Import mode"), page);
  appendRadio_ = new QRadioButton(QStringLiteral("&Append to the table"), modeBox);
  replaceRadio_ = new QRadioButton(
      QStringLiteral("Replace t&he table (the table as it was is kept as its backup)"), modeBox);
  appendRadio_->setChecked(true);
  updateRadio_ = new QRadioButton(QStringLiteral("&Update the records whose"), modeBox);
  keyCombo_ = new QComboBox(modeBox);
  keyCombo_->setAccessibleName(QStringLiteral("Key field"));
  auto* keyLabel = new QLabel(QStringLiteral("is the line's (others are added)"), modeBox);
  clearBlanksBox_ = new QCheckBox(QStringLiteral("blank cells empt&y their fields"), modeBox);
  keepRefusedBox_ = new QCheckBox(
      QStringLiteral(
          "&Keep refused lines beside the file and go on (else the import stops at the first)"),
      modeBox);
  auto* modeLayout = new QGridLayout(modeBox);
  modeLayout->addWidget(appendRadio_, 0, 0);
  modeLayout->addWidget(replaceRadio_, 0, 1, 1, 4);
  auto* updateRow = new QHBoxLayout();
  updateRow->addWidget(updateRadio_);
  updateRow->addWidget(keyCombo_);
  updateRow->addWidget(keyLabel);
  updateRow->addWidget(clearBlanksBox_);
  updateRow->addStretch();
  modeLayout->addLayout(updateRow, 1, 0, 1, 5);
  modeLayout->addWidget(keepRefusedBox_, 2, 0, 1, 5);
  modeLayout->setColumnStretch(4, 1);
  importButton_ = new QPushButton(QStringLiteral("&Import"), page);
  cancelButton_ = new QPushButton(QStringLiteral("Ca&ncel"), page);
  cancelButton_->setEnabled(false);

  auto* top = new QGridLayout();
  top->addWidget(fileLabel, 0, 0);
  top->addWidget(fileEdit_, 0, 1, 1, 3);
  top->addWidget(browseButton_, 0, 4);
  top->addWidget(pageLabel, 1, 0);
  top->addWidget(pageCombo_, 1, 1);
  top->addWidget(dataFolderLabel_, 1, 2, 1, 3);
  top->setColumnStretch(3, 1);

  auto* reading = new QHBoxLayout();
  reading->addWidget(rulesLabel);
  reading->addWidget(rulesCombo_);
  reading->addSpacing(12);
  reading->addWidget(delimiterLabel);
  reading->addWidget(delimiterCombo_);
  reading->addSpacing(12);
  reading->addWidget(titlesBox_);
  reading->addSpacing(12);
  reading->addWidget(encodingLabel);
  reading->addWidget(encodingCombo_);
  reading->addStretch();
  auto* saving = new QHBoxLayout();
  saving->addWidget(savedLabel);
  saving->addWidget(savedCombo_);
  saving->addWidget(saveButton_);
  saving->addWidget(removeButton_);
  saving->addSpacing(12);
  saving->addWidget(constantsLabel_);
  saving->addStretch(1);

  auto* gridPart = new QWidget(page);
  auto* gridLayout = new QVBoxLayout(gridPart);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(0);
  auto* gridHeading = new QHBoxLayout();
  gridHeading->addWidget(gridLabel, 1);
  gridHeading->addWidget(linesLabel_);
  gridLayout->addLayout(gridHeading);
  gridLayout->addWidget(strip_);
  gridLayout->addWidget(view_, 1);

  auto* checkPart = new QWidget(page);
  auto* checkLayout = new QVBoxLayout(checkPart);
  checkLayout->setContentsMargins(0, 0, 0, 0);
  auto* checkRow = new QHBoxLayout();
  checkRow->addWidget(checkButton_);
  checkRow->addWidget(progress_, 1);
  checkLayout->addLayout(checkRow);
  checkLayout->addWidget(summaryLabel_);
  checkLayout->addWidget(findingsLabel);
  checkLayout->addWidget(findingsList_, 1);

  auto* splitter = new QSplitter(Qt::Vertical, page);
  splitter->addWidget(gridPart);
  splitter->addWidget(checkPart);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 1);

  auto* importRow = new QHBoxLayout();
  importRow->addWidget(modeBox, 1);
  importRow->addWidget(importButton_);
  importRow->addWidget(cancelButton_);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addLayout(reading);
  layout->addLayout(saving);
  layout->addWidget(splitter, 1);
  layout->addLayout(importRow);

  connect(browseButton_, &QPushButton::clicked, this, [this] {
    const QString path = chooseFile_(this);
    if (!path.isEmpty()) OpenFile(path);
  });
  connect(fileEdit_, &QLineEdit::returnPressed, this, [this] {
    if (!fileEdit_->text().isEmpty()) OpenFile(fileEdit_->text());
  });
  connect(pageCombo_, &QComboBox::currentIndexChanged, this, &AssistantWindow::PageChosen);
  connect(rulesCombo_, &QComboBox::currentIndexChanged, this, &AssistantWindow::ReadingChosen);
  connect(delimiterCombo_, &QComboBox::currentIndexChanged, this, &AssistantWindow::ReadingChosen);
  connect(titlesBox_, &QCheckBox::toggled, this, &AssistantWindow::ReadingChosen);
  connect(encodingCombo_, &QComboBox::currentIndexChanged, this, &AssistantWindow::ReadingChosen);
  for (QAbstractButton* mode : std::initializer_list<QAbstractButton*>{
           appendRadio_, replaceRadio_, updateRadio_, clearBlanksBox_}) {
    connect(mode, &QAbstractButton::toggled, this, [this] {
      grid_->ClearFindings();
      findingsList_->clear();
      summaryLabel_->clear();
      UpdateActions();
    });
  }
  connect(keyCombo_, &QComboBox::currentIndexChanged, this, [this] {
    if (updateRadio_->isChecked()) {
      grid_->ClearFindings();
      findingsList_->clear();
      summaryLabel_->clear();
    }
  });
  connect(keepRefusedBox_, &QCheckBox::toggled, this, [this] {
    grid_->ClearFindings();
    findingsList_->clear();
    summaryLabel_->clear();
  });
  connect(savedCombo_, &QComboBox::activated, this, &AssistantWindow::SavedChosen);
  connect(saveButton_, &QPushButton::clicked, this, &AssistantWindow::SaveMapping);
  connect(removeButton_, &QPushButton::clicked, this, &AssistantWindow::RemoveMapping);
  connect(strip_, &MappingStrip::entryChosen, this, &AssistantWindow::EntryChosen);
  connect(strip_, &MappingStrip::choiceFocused, this, [this](int column) {
    beforeChoice_ = *mapping_;
    choiceColumn_ = column;
  });
  connect(checkButton_, &QPushButton::clicked, this, &AssistantWindow::StartCheck);
  connect(findingsList_, &QListWidget::itemActivated, this, &AssistantWindow::FindingChosen);
  connect(findingsList_, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) { FindingChosen(item); });
  connect(importButton_, &QPushButton::clicked, this, &AssistantWindow::StartImport);
  connect(cancelButton_, &QPushButton::clicked, this, &AssistantWindow::CancelJob);
}

void AssistantWindow::BuildResult(QWidget* page) {
  resultTitle_ = new QLabel(page);
  QFont bigger = resultTitle_->font();
  bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
  bigger.setBold(true);
  resultTitle_->setFont(bigger);
  auto* textLabel = new QLabel(QStringLiteral("&What happened:"), page);
  resultText_ = new QPlainTextEdit(page);
  resultText_->setReadOnly(true);
  textLabel->setBuddy(resultText_);
  auto* historyLabel = new QLabel(QStringLiteral("The table's &history, newest first:"), page);
  historyList_ = new QListWidget(page);
  historyLabel->setBuddy(historyList_);
  undoButton_ = new QPushButton(QStringLiteral("&Undo this import"), page);
  backButton_ = new QPushButton(QStringLiteral("&Back to the file"), page);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(resultTitle_);
  layout->addWidget(textLabel);
  layout->addWidget(resultText_, 2);
  layout->addWidget(historyLabel);
  layout->addWidget(historyList_, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(undoButton_);
  buttons->addStretch();
  buttons->addWidget(backButton_);
  layout->addLayout(buttons);
  connect(undoButton_, &QPushButton::clicked, this, &AssistantWindow::StartUndo);
  connect(backButton_, &QPushButton::clicked, this, [this] {
    pages_->setCurrentIndex(0);
    fileEdit_->setFocus();
  });
}

// Tab goes through the window as it reads, left to right and top to bottom.
void AssistantWindow::SetTabOrder() {
  QWidget::setTabOrder(fileEdit_, browseButton_);
  QWidget::setTabOrder(browseButton_, pageCombo_);
  QWidget::setTabOrder(pageCombo_, rulesCombo_);
  QWidget::setTabOrder(rulesCombo_, delimiterCombo_);
  QWidget::setTabOrder(delimiterCombo_, titlesBox_);
  QWidget::setTabOrder(titlesBox_, encodingCombo_);
  QWidget::setTabOrder(encodingCombo_, savedCombo_);
  QWidget::setTabOrder(savedCombo_, saveButton_);
  QWidget::setTabOrder(saveButton_, removeButton_);
  QWidget* last = removeButton_;
  if (QWidget* first = strip_->First()) {
    QWidget::setTabOrder(removeButton_, first);
    last = strip_->Last();
  }
  QWidget::setTabOrder(last, view_);
  QWidget::setTabOrder(view_, checkButton_);
  QWidget::setTabOrder(checkButton_, findingsList_);
  QWidget::setTabOrder(findingsList_, appendRadio_);
  QWidget::setTabOrder(appendRadio_, replaceRadio_);
  QWidget::setTabOrder(replaceRadio_, updateRadio_);
  QWidget::setTabOrder(updateRadio_, keyCombo_);
  QWidget::setTabOrder(keyCombo_, clearBlanksBox_);
  QWidget::setTabOrder(clearBlanksBox_, keepRefusedBox_);
  QWidget::setTabOrder(keepRefusedBox_, importButton_);
  QWidget::setTabOrder(importButton_, cancelButton_);
  QWidget::setTabOrder(resultText_, historyList_);
  QWidget::setTabOrder(historyList_, undoButton_);
  QWidget::setTabOrder(undoButton_, backButton_);
}

const ImportProfile& AssistantWindow::Profile() const {
  return pageCombo_->currentIndex() == 1 ? ProductProfile : CustomerProfile;
}

QString AssistantWindow::PageKey() const { return FromBytes(std::string(Profile().tableBaseName)); }

bool AssistantWindow::Busy() const { return running_ != Running::kNothing; }

void AssistantWindow::Fail(const QString& text) { showFailure_(this, WithoutLastLineFeed(text)); }

void AssistantWindow::OpenFile(const QString& path) {
  if (Busy()) return;
  const std::string file = ToBytes(path);
  std::string bytes;
  try {
    bytes = FirstBytes(file);
  } catch (const std::exception& error) {
    Fail(FromBytes(VisibleText(ErrorText(MessageOf(error))) +
                   "\nsource file: " + VisibleText(file)));
    return;
  }
  file_ = file;
  fileEdit_->setText(path);
  pages_->setCurrentIndex(0);  // a file dropped on the result page is seen at once
  // The reading the first bytes suggest sets the choices, each of which redraws the grid.
  const SourceReading guess = GuessReading(bytes, Profile(), fieldNames_);
  ShowReading(guess);
  ShowFile(guess);
}

SourceReading AssistantWindow::ChosenReading() const {
  SourceReading reading;
  reading.rules = rulesCombo_->currentIndex() == 1 ? LineRules::kCsv : LineRules::kPlain;
  static constexpr char kDelimiters[] = {',', '\t', ';', '|'};
  reading.delimiter = kDelimiters[std::clamp(delimiterCombo_->currentIndex(), 0, 3)];
  reading.header = titlesBox_->isChecked();
  static constexpr TextEncoding kEncodings[] = {TextEncoding::kAsIs, TextEncoding::kUtf8,
                                                TextEncoding::kWindows1252, TextEncoding::kLatin1};
  reading.encoding = kEncodings[std::clamp(encodingCombo_->currentIndex(), 0, 3)];
  return reading;
}

void AssistantWindow::ShowReading(const SourceReading& reading) {
  const QSignalBlocker blockRules(rulesCombo_);
  const QSignalBlocker blockDelimiter(delimiterCombo_);
  const QSignalBlocker blockTitles(titlesBox_);
  const QSignalBlocker blockEncoding(encodingCombo_);
  rulesCombo_->setCurrentIndex(reading.rules == LineRules::kCsv ? 1 : 0);
  const int delimiter = reading.delimiter == '\t'  ? 1
                        : reading.delimiter == ';' ? 2
                        : reading.delimiter == '|' ? 3
                                                   : 0;
  delimiterCombo_->setCurrentIndex(delimiter);
  titlesBox_->setChecked(reading.header);
  const int encoding = reading.encoding == TextEncoding::kUtf8          ? 1
                       : reading.encoding == TextEncoding::kWindows1252 ? 2
                       : reading.encoding == TextEncoding::kLatin1      ? 3
                                                                        : 0;
  encodingCombo_->setCurrentIndex(encoding);
}

bool AssistantWindow::ShowFile(const SourceReading& reading) {
  summaryLabel_->clear();
  findingsList_->clear();
  bool shown = true;
  try {
    grid_->Open(file_, reading);
  } catch (const std::exception& error) {
    grid_->Close();
    shown = false;
    Fail(FromBytes(VisibleText(ErrorText(MessageOf(error))) +
                   "\nsource file: " + VisibleText(file_)));
  }
  MappingFromTitles();
  ColumnsKnown();
  ShowLinesKnown();
  UpdateActions();
  return shown;
}

void AssistantWindow::ReadingChosen() {
  if (file_.empty()) return;
  ShowFile(ChosenReading());
}

std::string AssistantWindow::RejectsFile() const {
  return keepRefusedBox_->isChecked() ? file_ + ".rejected" : std::string();
}

void AssistantWindow::PageChosen() {
  const ImportProfile& profile = Profile();
  mapping_ = std::make_unique<ColumnMapping>(profile);
  beforeChoice_.reset();
  // The table's field names, for the choices and for titles that name a field.
  fieldNames_.clear();
  QString where;
  QString problem;
  try {
    TAdsConnection connection;
    connection.SetDatabase(database_);
    where = database_.empty()
                ? QStringLiteral("Data folder: ") + QDir::currentPath()
                : QStringLiteral("Database: ") + FromBytes(connection.Source().Description());
    const std::string table = TableFileSet::For(profile.tableBaseName).table;
    for (const engine::FieldDef& field : connection.TableLayout(table, "AdsTable1").fields) {
      fieldNames_.push_back(field.name);
    }
    // The server's description names the database already; a folder's tables are named.
    if (database_.empty())
      where += QStringLiteral(", table ") + FromBytes(connection.Source().TableLabel(table));
  } catch (const std::exception& error) {
    problem = FromBytes(VisibleText(ErrorText(MessageOf(error))));
  }
  dataFolderLabel_->setText(problem.isEmpty() ? where
                                              : where + QStringLiteral(" (") + problem + ")");

  QStringList fields;
  for (const MappingEntry& entry : profile.mapping) {
    QString text = FromBytes(std::string(entry.caption));
    const size_t ordinal = static_cast<size_t>(entry.ordinal);
    if (ordinal < fieldNames_.size())
      text += " (" + FromBytes(VisibleText(fieldNames_[ordinal])) + ")";
    fields.append(text);
  }
  strip_->SetFields(fields);
  {
    const QSignalBlocker block(keyCombo_);
    keyCombo_->clear();
    for (int entry = 0; entry < static_cast<int>(profile.mapping.size()); ++entry) {
      const size_t ordinal =
          static_cast<size_t>(profile.mapping[static_cast<size_t>(entry)].ordinal);
      // The key is named by the table's field; without the table there is none to name.
      if (ordinal < fieldNames_.size()) {
        keyCombo_->addItem(fields[entry], QString::fromStdString(fieldNames_[ordinal]));
      }
    }
  }
  QStringList constants;
  for (const ConstantEntry& constant : profile.constants) {
    const size_t ordinal = static_cast<size_t>(constant.ordinal);
    const QString field = ordinal < fieldNames_.size()
                              ? FromBytes(VisibleText(fieldNames_[ordinal]))
                              : QStringLiteral("field %1").arg(constant.ordinal);
    constants.append(field + " = \"" + FromBytes(std::string(constant.text)) + "\"");
  }
  constantsLabel_->setText(constants.isEmpty()
                               ? QString()
                               : QStringLiteral("Every record also gets these fixed values: ") +
                                     constants.join(", "));
  constantsLabel_->setVisible(!constants.isEmpty());

  savedCombo_->clear();
  savedCombo_->addItem(QStringLiteral("-"));
  savedCombo_->addItems(saved_->Names(PageKey()));
  grid_->ClearFindings();
  findingsList_->clear();
  summaryLabel_->clear();
  MappingFromTitles();
  UpdateActions();
}

// With titles, the columns whose titles name a field feed it; without, the mapping stays as the
// user made it.
void AssistantWindow::MappingFromTitles() {
  beforeChoice_.reset();
  if (!grid_->titles().empty()) {
    const FieldList titles(grid_->titles().begin(), grid_->titles().end());
    mapping_->SetFromTitles(titles, fieldNames_);
  }
  ShowMapping();
}

void AssistantWindow::ColumnsKnown() {
  const bool hadNone = strip_->First() == nullptr;
  strip_->SetColumns(grid_->columnCount());
  if (hadNone != (strip_->First() == nullptr))
    SetTabOrder();
  else if (strip_->First() != nullptr)
    SetTabOrder();
  ShowMapping();
}

void AssistantWindow::ShowMapping() {
  for (int column = 0; column < strip_->columns(); ++column) {
    strip_->ShowEntry(column, mapping_->EntryOf(column));
  }
  UpdateActions();
}

void AssistantWindow::EntryChosen(int column, int entry) {
  if (beforeChoice_ && choiceColumn_ == column) *mapping_ = *beforeChoice_;
  mapping_->Set(column, entry);
  ShowMapping();
  grid_->ClearFindings();
  findingsList_->clear();
  summaryLabel_->clear();
}

void AssistantWindow::SavedChosen() {
  if (savedCombo_->currentIndex() <= 0) return;
  const auto saved = saved_->Find(PageKey(), savedCombo_->currentText());
  if (!saved) return;
  ShowReading(saved->reading);
  if (!file_.empty() &&
      !(SameReading(grid_->reading(), saved->reading) && grid_->path() == file_)) {
    ShowFile(saved->reading);
  }
  beforeChoice_.reset();
  if (!mapping_->SetFromColumnsText(ToBytes(saved->columns))) {
    Fail(QStringLiteral("The saved mapping \"") + saved->name +
         "\" is not a list of column numbers: " + saved->columns);
  }
  findingsList_->clear();
  summaryLabel_->clear();
  ShowMapping();
}

void AssistantWindow::SaveMapping() {
  const QString suggested = savedCombo_->currentIndex() > 0
                                ? savedCombo_->currentText()
                                : QFileInfo(fileEdit_->text()).baseName();
  const QString name = askName_(this, suggested).trimmed();
  if (name.isEmpty()) return;
  saved_->Save(PageKey(), {name, FromBytes(mapping_->ColumnsText()), ChosenReading()});
  savedCombo_->clear();
  savedCombo_->addItem(QStringLiteral("-"));
  savedCombo_->addItems(saved_->Names(PageKey()));
  savedCombo_->setCurrentText(name);
  UpdateActions();
}

void AssistantWindow::RemoveMapping() {
  if (savedCombo_->currentIndex() <= 0) return;
  saved_->Remove(PageKey(), savedCombo_->currentText());
  savedCombo_->removeItem(savedCombo_->currentIndex());
  savedCombo_->setCurrentIndex(0);
  UpdateActions();
}

void AssistantWindow::UpdateActions() {
  const bool idle = !Busy();
  const bool file = !grid_->path().empty();
  const bool chosen = !file_.empty();
  const bool mapped = !mapping_->ColumnsText().empty();
  fileEdit_->setEnabled(idle);
  browseButton_->setEnabled(idle);
  pageCombo_->setEnabled(idle);
  for (QWidget* choice :
       std::initializer_list<QWidget*>{rulesCombo_, delimiterCombo_, titlesBox_, encodingCombo_}) {
    choice->setEnabled(idle && chosen);
  }
  savedCombo_->setEnabled(idle);
  saveButton_->setEnabled(idle && mapped);
  removeButton_->setEnabled(idle && savedCombo_->currentIndex() > 0);
  strip_->setEnabled(idle);
  checkButton_->setEnabled(idle && file);
  importButton_->setEnabled(idle && file && mapped);
  importButton_->setToolTip(
      file && !mapped ? QStringLiteral("Choose above a column the field it feeds") : QString());
  appendRadio_->setEnabled(idle);
  replaceRadio_->setEnabled(idle);
  updateRadio_->setEnabled(idle && keyCombo_->count() > 0);
  keyCombo_->setEnabled(idle && updateRadio_->isChecked());
  clearBlanksBox_->setEnabled(idle && updateRadio_->isChecked());
  keepRefusedBox_->setEnabled(idle && !updateRadio_->isChecked());
  backButton_->setEnabled(idle);
  if (!idle) undoButton_->setEnabled(false);
  cancelButton_->setEnabled(!idle);
}

void AssistantWindow::ShowLinesKnown() {
  const QString count = FromBytes(Grouped(grid_->lineCount()));
  linesLabel_->setText(grid_->complete() ? count + (grid_->lineCount() == 1 ? " line" : " lines")
                                         : count + QStringLiteral(" lines so far..."));
}

void AssistantWindow::StartCheck() {
  if (Busy() || grid_->path().empty()) return;
  CheckRequest request{*mapping_,     grid_->reading(), !replaceRadio_->isChecked(),
                       grid_->path(), database_,        Choices()};
  checkLines_.store(0);
  checkStop_.store(false);
  running_ = Running::kCheck;
  progress_->setTextVisible(true);
  progress_->setFormat(QString());
  summaryLabel_->setText(QStringLiteral("Checking every line..."));
  findingsList_->clear();
  grid_->ClearFindings();
  UpdateActions();
  poll_->start();
  auto outcome = std::make_shared<CheckOutcome>();
  job_->Start([this, request, outcome] { *outcome = RunCheck(request, checkLines_, checkStop_); },
              [this, outcome] { CheckDone(*outcome); });
}

void AssistantWindow::CheckDone(const CheckOutcome& outcome) {
  poll_->stop();
  running_ = Running::kNothing;
  progress_->setTextVisible(false);
  progress_->setRange(0, 1);
  progress_->setValue(outcome.stopped || !outcome.failure.empty() ? 0 : 1);
  UpdateActions();
  if (outcome.stopped) {
    summaryLabel_->setText(QStringLiteral("The check was stopped at line %1; nothing was written.")
                               .arg(FromBytes(Grouped(checkLines_.load()))));
  } else if (!outcome.failure.empty()) {
    summaryLabel_->setText(QStringLiteral("The check could not be made."));
    Fail(FromBytes(outcome.failure));
  } else {
    const CheckFindings& findings = outcome.findings;
    QString summary = FromBytes(CheckSummaryText(findings, keepRefusedBox_->isChecked()));
    if (findings.leftOut > 0) {
      summary += QStringLiteral(" (the first %1 findings are listed)")
                     .arg(FromBytes(Grouped(static_cast<int64_t>(findings.findings.size()))));
    }
    summaryLabel_->setText(summary);
    grid_->SetFindings(findings);
    const QSignalBlocker block(findingsList_);
    for (const Finding& finding : findings.findings) {
      auto* item = new QListWidgetItem(FromBytes(finding.text), findingsList_);
      item->setData(Qt::UserRole, static_cast<qlonglong>(finding.line));
      item->setData(Qt::UserRole + 1, finding.column);
      if (finding.refused) item->setForeground(QColor(160, 0, 0));
    }
  }
  emit checkFinished();
}

void AssistantWindow::FindingChosen(QListWidgetItem* item) {
  if (item == nullptr) return;
  const qlonglong line = item->data(Qt::UserRole).toLongLong();
  const int column = item->data(Qt::UserRole + 1).toInt();
  const int row = line > 0 ? grid_->RowOfSourceLine(line) : -1;
  if (row < 0) return;
  const QModelIndex cell = grid_->index(row, column > 0 ? column - 1 : 0);
  view_->scrollTo(cell, QAbstractItemView::PositionAtCenter);
  view_->setCurrentIndex(cell);
}

void AssistantWindow::StartImport() {
  if (Busy() || grid_->path().empty()) return;
  ImportRequest request{
      *mapping_,     grid_->reading(), !replaceRadio_->isChecked(),
      grid_->path(), database_,        updateRadio_->isChecked() ? "" : RejectsFile(),
      Choices()};
  importProgress_.lines.store(0);
  importProgress_.stored.store(0);
  importProgress_.cancel.store(false);
  running_ = Running::kImport;
  progress_->setTextVisible(true);
  progress_->setFormat(QStringLiteral("counting the lines..."));
  UpdateActions();
  progress_->setRange(0, 0);
  summaryLabel_->setText(QStringLiteral("Importing..."));
  poll_->start();
  auto outcome = std::make_shared<ImportOutcome>();
  job_->Start([this, request, outcome] { *outcome = RunImport(request, importProgress_); },
              [this, outcome] { ImportDone(*outcome); });
}

void AssistantWindow::ImportDone(const ImportOutcome& outcome) {
  poll_->stop();
  running_ = Running::kNothing;
  lastImport_ = outcome;
  progress_->setRange(0, 1);
  progress_->setValue(outcome.completed ? 1 : 0);
  summaryLabel_->clear();
  UpdateActions();
  resultTitle_->setText(outcome.completed           ? QStringLiteral("The import is complete")
                        : outcome.cancelled         ? QStringLiteral("The import was stopped")
                        : outcome.refusedBeforehand ? QStringLiteral("The import was not started")
                                                    : QStringLiteral("The import failed"));
  QString text = FromBytes(outcome.report);
  if (outcome.tableRecords >= 0) {
    text += QStringLiteral("%1 now holds %2 record%3.\n")
                .arg(FromBytes(outcome.table), FromBytes(Grouped(outcome.tableRecords)),
                     outcome.tableRecords == 1 ? "" : "s");
  }
  resultText_->setPlainText(text);
  // Undo takes away this import: what it stored, or, for a replace, the table it made. There is
  // nothing to undo where it stored nothing and reset nothing.
  undoButton_->setEnabled(outcome.stored > 0 || outcome.updated > 0 ||
                          (!outcome.refusedBeforehand && replaceRadio_->isChecked() &&
                           (outcome.completed || outcome.stored > 0)));
  ShowHistory();
  pages_->setCurrentIndex(1);
  backButton_->setFocus();
  if (!outcome.completed && !outcome.cancelled) Fail(text);
  emit importFinished();
}

ImportChoices AssistantWindow::Choices() const {
  ImportChoices choices;
  if (updateRadio_->isChecked() && keyCombo_->currentIndex() >= 0) {
    choices.updateBy = ToBytes(keyCombo_->currentData().toString());
    choices.clearBlanks = clearBlanksBox_->isChecked();
  }
  // How the run was asked for, as the table's history keeps it.
  const SourceReading& reading = grid_->reading();
  std::string text = reading.rules == LineRules::kCsv ? "spreadsheet, " : "";
  text += std::string(DelimiterName(reading.delimiter));
  if (reading.header) text += ", header";
  if (reading.encoding != TextEncoding::kAsIs)
    text += ", " + std::string(EncodingName(reading.encoding));
  text += ", columns " + mapping_->ColumnsText() + ", from the import assistant";
  choices.optionsText = text;
  return choices;
}

void AssistantWindow::ShowHistory() {
  historyList_->clear();
  std::string why;
  const std::vector<std::string> lines =
      TableHistory(database_, std::string(Profile().tableBaseName), &why);
  for (const std::string& line : lines) historyList_->addItem(FromBytes(line));
  if (!why.empty())
    historyList_->addItem(QStringLiteral("the history cannot be read: ") + FromBytes(why));
}

void AssistantWindow::StartUndo() {
  if (Busy()) return;
  running_ = Running::kUndo;
  UpdateActions();
  const std::string database = database_;
  const std::string base(Profile().tableBaseName);
  auto done = std::make_shared<std::string>();
  auto why = std::make_shared<std::string>();
  auto records = std::make_shared<int64_t>(-1);
  auto table = std::make_shared<std::string>(lastImport_ ? lastImport_->table : base);
  job_->Start(
      [database, base, done, why, records] {
        *done = UndoLastImportText(database, base, why.get());
        std::string countWhy;
        *records = TableRecords(database, base, &countWhy);
      },
      [this, done, why, records, table] {
        running_ = Running::kNothing;
        UpdateActions();
        undoButton_->setEnabled(false);  // once: a second press would undo the import before
        QString text = resultText_->toPlainText();
        if (why->empty()) {
          resultTitle_->setText(QStringLiteral("The import was undone"));
          text += "\n" + FromBytes(*done);
          if (!text.endsWith('\n')) text += '\n';
          if (*records >= 0) {
            text +=
                QStringLiteral("%1 now holds %2 record%3.\n")
                    .arg(FromBytes(*table), FromBytes(Grouped(*records)), *records == 1 ? "" : "s");
          }
          resultText_->setPlainText(text);
        } else {
          Fail(QStringLiteral("The import was not undone:\n") + FromBytes(*why));
        }
        ShowHistory();
        emit undoFinished();
      });
}

void AssistantWindow::CancelJob() {
  checkStop_.store(true);
  importProgress_.cancel.store(true);
}

void AssistantWindow::Poll() {
  if (running_ == Running::kCheck) {
    const int64_t lines = grid_->lineCount();
    if (grid_->complete() && lines > 0) {
      progress_->setRange(0, static_cast<int>(std::min<int64_t>(lines, 1 << 30)));
      progress_->setValue(static_cast<int>(std::min<int64_t>(checkLines_.load(), lines)));
      progress_->setFormat(
          QStringLiteral("%1 of %2 lines checked")
              .arg(FromBytes(Grouped(std::min<int64_t>(checkLines_.load(), lines))),
                   FromBytes(Grouped(lines))));
    } else {
      progress_->setRange(0, 0);
    }
  } else if (running_ == Running::kImport) {
    const int64_t lines = importProgress_.lines.load();
    const int64_t stored = importProgress_.stored.load();
    if (lines > 0) {
      progress_->setRange(0, static_cast<int>(std::min<int64_t>(lines, 1 << 30)));
      progress_->setValue(static_cast<int>(std::min(stored, lines)));
      progress_->setFormat(QStringLiteral("%1 of %2 records")
                               .arg(FromBytes(Grouped(stored)), FromBytes(Grouped(lines))));
    }
    summaryLabel_->setText(
        QStringLiteral("Importing: %1 records stored").arg(FromBytes(Grouped(stored))));
  }
}

void AssistantWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!Busy() && urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void AssistantWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  OpenFile(urls.front().toLocalFile());
}

// A window closed while a job runs stops it first: a check at once, an import after the record
// in hand (what it stored stays).
void AssistantWindow::closeEvent(QCloseEvent* event) {
  CancelJob();
  job_->Wait();
  QWidget::closeEvent(event);
}

}  // namespace quorvane
