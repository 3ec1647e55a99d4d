#include "app/Unit1.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <cassert>

#include "app/HelpText.h"
#include "app/QuorvaneApplication.h"
#include "app/WindowProgress.h"
#include "db/DataSourceChoice.h"
#include "import/run/ImportProfile.h"
#include "import/run/ImportRun.h"
#include "ui_Unit1.h"

namespace quorvane {

namespace {

#include "app/MainIcon.xpm"

// The stored screen position of the window (its outer top-left corner), used as stored.
constexpr int kStoredLeft = 256;
constexpr int kStoredTop = 77;

constexpr const char* kHelpFileName = "help.txt";

// Two dynamic properties of the layout: the palette role that fills a control's background, and
// whether a label sizes itself to its caption (its stored size is the least it takes).
constexpr const char* kPaletteRoleProperty = "paletteRole";
constexpr const char* kAutoSizeProperty = "autoSize";

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      OpenDialog1(std::make_unique<FileDialogChooser>()),
      ui_(std::make_unique<Ui::TForm1>()),
      settings_(SystemRegionalSettings()) {
  // The tables of the working directory, or the database the environment names.
  AdsConnection1.SetDatabase(DatabaseFromEnvironment());
  AdsTable1.SetAdsConnection(&AdsConnection1);
  ui_->setupUi(this);
  // The boxes as the pages' profiles name them, the customers' page first (Edit1, Edit2, ...).
  for (const ImportProfile* profile : kPageProfiles) {
    for (const MappingEntry& entry : profile->mapping) {
      boxes_.push_back(findChild<QLineEdit*>(
          QString::fromLatin1(entry.box.data(), static_cast<qsizetype>(entry.box.size()))));
    }
  }
  assert(std::find(boxes_.begin(), boxes_.end(), nullptr) == boxes_.end());
  // A single-border window: it cannot be resized (the layout fixes its size) and offers the
  // system menu, minimize and close, but no maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(kStoredLeft, kStoredTop);
  setWindowIcon(QIcon(QPixmap(kMainIcon)));
  ApplyStoredLook();
  ConnectHandlers();
}

TForm1::~TForm1() = default;

void TForm1::ConnectHandlers() {
  // Each handler runs through the top-level error handler, so an error it raises ends it there.
  const auto on = [this](QPushButton* button, void (TForm1::*handler)()) {
    connect(button, &QPushButton::clicked, this, [this, handler] {
      QuorvaneApplication::RunHandler([this, handler] { (this->*handler)(); });
    });
  };
  on(ui_->btnCImport, &TForm1::btnCImportClick);
  on(ui_->btnPImport, &TForm1::btnPImportClick);
  on(ui_->btnCBrowse, &TForm1::btnCBrowseClick);
  on(ui_->btnPBrowse, &TForm1::btnCBrowseClick);
  on(ui_->btnCClear, &TForm1::btnCClearClick);
  on(ui_->btnPClear, &TForm1::btnCClearClick);
  on(ui_->btnCCancel, &TForm1::btnCCancelClick);
  on(ui_->btnPCancel, &TForm1::btnCCancelClick);
  on(ui_->btnChelp, &TForm1::btnChelpClick);
}

void TForm1::ApplyStoredLook() {
  const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
  for (QWidget* widget : findChildren<QWidget*>()) {
    // A caption is shown as it is written, never read as markup.
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setTextFormat(Qt::PlainText);
    if (widget->property(kAutoSizeProperty).toBool()) {
      // The stored sizes fit the captions in the design font; a wider font must not cut them.
      const QSize hint = widget->sizeHint();
      widget->resize(std::max(widget->width(), hint.width()),
                     std::max(widget->height(), hint.height()));
    }
    const QVariant name = widget->property(kPaletteRoleProperty);
    if (!name.isValid()) continue;
    bool known = false;
    const int role = roles.keyToValue(name.toString().toLatin1().constData(), &known);
    // Requires: the layout names an existing palette role.
    assert(known);
    if (!known) continue;
    // A text area's background is its viewport's; a label fills its own.
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    QWidget* filled = area != nullptr ? area->viewport() : widget;
    filled->setBackgroundRole(static_cast<QPalette::ColorRole>(role));
    filled->setAutoFillBackground(true);
  }
}

bool TForm1::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate && !activated_) {
    activated_ = true;
    QuorvaneApplication::RunHandler([this] { FormActivate(); });
  }
  return handled;
}

void TForm1::changeEvent(QEvent* event) {
  // The import in progress keeps the settings it started with: the context holds a copy.
  if (event->type() == QEvent::LocaleChange) {
    QuorvaneApplication::RunHandler([this] { settings_ = SystemRegionalSettings(); });
  }
  QWidget::changeEvent(event);
}

void TForm1::btnCCancelClick() { QCoreApplication::quit(); }

void TForm1::btnChelpClick() { ui_->PageControl1->setCurrentWidget(ui_->Products); }

void TForm1::btnCBrowseClick() {
  OpenDialog1.Execute(this);
  // Whatever the user did: after a cancel this is the last confirmed name again.
  SelectedSourceFile = OpenDialog1.FileName();
}

void TForm1::btnCClearClick() {
  for (QLineEdit* box : boxes_) box->clear();
}

void TForm1::btnCImportClick() {
  RunImport(CustomerProfile, ui_->rbnCComma->isChecked(), ui_->ckbxCAppend->isChecked());
}

void TForm1::FormActivate() {
  SelectedSourceFile.clear();
  ui_->PageControl1->setCurrentWidget(ui_->Customers);
  ui_->Memo1->setPlainText(MemoText(ReadHelpFile(kHelpFileName)));
}

void TForm1::btnPImportClick() {
  RunImport(ProductProfile, ui_->rbnPComma->isChecked(), ui_->ckbxPAppend->isChecked());
}

void TForm1::RunImport(const ImportProfile& profile, bool commaChosen, bool appendChosen) {
  const BoxTexts texts(boxes_);
  // Declared after the texts and destroyed before them: leaves the bar showing where the import
  // ended, also when it failed.
  WindowProgress progress(*ui_->ProgressBar1);
  ImportContext context{AdsConnection1, AdsTable1, progress, SelectedSourceFile,
                        texts,          state_,    settings_};
  ImportRun(profile, commaChosen, appendChosen, context);
}

}  // namespace quorvane
