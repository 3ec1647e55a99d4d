// The stored layout as the window loads it: every control's name, kind, page, caption and
// geometry, the fonts and colours, the tab order of each page, the initial states, and the
// window's own properties.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "import/run/ImportProfile.h"

namespace quorvane::testing {
namespace {

// Checks a freshly built TForm1 against tables of expected values typed in here. FieldRow gives
// one mapped field as three controls in a line: the box, the arrow and the label; ControlRow lists
// the other controls one by one. controls_data() turns both kinds into named test rows and
// controls() looks each one up in the window, while everyControlIsInTheTables() counts the
// controls so that an extra one is noticed too. init() and cleanup() give every slot and data row
// a form of its own, so clicks in one test do not reach the next.
struct FieldRow {
  const char* box;
  int boxTop;
  const char* arrow;
  int arrowTop;
  const char* label;
  const char* caption;
  int labelTop;
  int labelWidth;
  QPalette::ColorRole colour;
};

// Qt names these roles for text and bevels, but colours() compares them with each label's
// backgroundRole(), so here they pick the fill behind the caption.
constexpr QPalette::ColorRole kHighlightText = QPalette::HighlightedText;
constexpr QPalette::ColorRole kBtnHighlight = QPalette::Light;
constexpr QPalette::ColorRole kCaptionText = QPalette::BrightText;

// The order is part of the data: fieldRowsAreThePagesBoxes() compares row i with entry i of the
// import profile's mapping. The first row stands for a box at (8, 31) sized 34 by 21, an arrow at
// (46, 34) sized 9 by 13 and a label at (64, 32) sized 112 by 19; controls_data() fills in the
// numbers that all rows share.
const FieldRow kCustomerRows[] = {
    {"Edit1", 31, "Label4", 34, "Label3", "Customer Name", 32, 112, kHighlightText},
    {"Edit2", 56, "Label5", 59, "Label6", "Address #1", 56, 112, kHighlightText},
    {"Edit3", 80, "Label7", 83, "Label8", "Address #2/Email", 80, 113, kBtnHighlight},
    {"Edit4", 104, "Label9", 108, "Label10", "City", 104, 113, kBtnHighlight},
    {"Edit5", 128, "Label11", 131, "Label12", "State", 128, 113, kHighlightText},
    {"Edit6", 152, "Label13", 155, "Label14", "Zip", 152, 113, kHighlightText},
    {"Edit7", 176, "Label15", 179, "Label16", "Phone #1", 176, 113, kCaptionText},
    {"Edit8", 200, "Label17", 204, "Label18", "Phone #2", 200, 113, kHighlightText},
    {"Edit9", 224, "Label19", 228, "Label20", "Driver's License", 224, 113, kHighlightText},
    {"Edit10", 248, "Label21", 252, "Label22", "License State", 248, 113, kHighlightText},
    {"Edit11", 272, "Label23", 276, "Label24", "Credit Card #", 272, 113, kHighlightText},
    {"Edit12", 296, "Label25", 299, "Label26", "Expiration Date", 296, 113, kHighlightText},
    {"Edit13", 320, "Label27", 323, "Label28", "Credit Card Type", 320, 113, kHighlightText},
};

const FieldRow kProductRows[] = {
    {"Edit14", 32, "Label31", 36, "Label32", "Product Category", 33, 112, kHighlightText},
    {"Edit15", 56, "Label33", 60, "Label34", "Description", 57, 113, kHighlightText},
    {"Edit16", 80, "Label35", 84, "Label36", "Barcode", 80, 113, kCaptionText},
    {"Edit17", 104, "Label37", 109, "Label38", "Quantity", 104, 113, kHighlightText},
    {"Edit18", 128, "Label39", 132, "Label40", "Product Cost", 128, 113, kHighlightText},
    {"Edit19", 152, "Label41", 156, "Label42", "Sales Price", 152, 113, kHighlightText},
    {"Edit20", 176, "Label43", 180, "Label44", "Vendor", 176, 113, kHighlightText},
};

// geometry is x, y, width and height relative to the parent widget, as QWidget::geometry() reports
// it. kind must be the exact class name from the meta-object, so a control changed to a subclass
// with its own Q_OBJECT no longer matches.
struct ControlRow {
  const char* name;
  const char* kind;
  const char* parent;
  const char* caption;  // nullptr: the control has none
  QRect geometry;
};

// The names matter beyond the lookup: controls_data() gives a control the looser size rule when
// its name starts with Label.
const ControlRow kOtherControls[] = {
    {"PageControl1", "QTabWidget", "Form1", nullptr, {1, 1, 276, 373}},
    {"ProgressBar1", "QProgressBar", "Form1", nullptr, {4, 379, 271, 16}},
    {"Bevel1", "QFrame", "Customers", nullptr, {2, 10, 181, 334}},
    {"Label1", "QLabel", "Customers", "Field #", {8, 14, 32, 13}},
    {"Label2", "QLabel", "Customers", "Customer Field Name", {67, 14, 100, 13}},
    {"btnCImport", "QPushButton", "Customers", "Import", {189, 15, 75, 20}},
    {"btnCBrowse", "QPushButton", "Customers", "Browse", {189, 38, 75, 20}},
    {"rbnCComma", "QRadioButton", "Customers", "Comma", {192, 120, 59, 17}},
    {"rbnCTab", "QRadioButton", "Customers", "Tab", {192, 138, 58, 17}},
    {"ckbxCAppend", "QCheckBox", "Customers", "Append", {193, 176, 64, 17}},
    {"btnChelp", "QPushButton", "Customers", "Help", {189, 270, 75, 20}},
    {"btnCClear", "QPushButton", "Customers", "Clear", {189, 293, 75, 20}},
    {"btnCCancel", "QPushButton", "Customers", "Cancel", {189, 315, 75, 20}},
    {"Bevel2", "QFrame", "Products", nullptr, {0, 8, 183, 193}},
    {"Label29", "QLabel", "Products", "Field #", {8, 14, 32, 13}},
    {"Label30", "QLabel", "Products", "Product Field Name", {67, 14, 93, 13}},
    {"btnPImport", "QPushButton", "Products", "Import", {189, 15, 75, 20}},
    {"btnPBrowse", "QPushButton", "Products", "Browse", {189, 38, 75, 20}},
    {"rbnPComma", "QRadioButton", "Products", "Comma", {192, 81, 67, 17}},
    {"rbnPTab", "QRadioButton", "Products", "Tab", {192, 97, 50, 17}},
    {"ckbxPAppend", "QCheckBox", "Products", "Append", {194, 120, 62, 18}},
    {"btnPClear", "QPushButton", "Products", "Clear", {189, 152, 75, 20}},
    {"btnPCancel", "QPushButton", "Products", "Cancel", {189, 176, 75, 20}},
    {"Memo1", "QPlainTextEdit", "Products", nullptr, {0, 205, 265, 137}},
};

// The 13 boxes come first, then the 8 other controls. Both radio buttons are listed, because
// tabOrder() reads the focus chain, which holds both; tabKey() takes the unchecked one out.
const QStringList kCustomerTabOrder = {
    "Edit1",     "Edit2",      "Edit3",     "Edit4",   "Edit5",    "Edit6",       "Edit7",
    "Edit8",     "Edit9",      "Edit10",    "Edit11",  "Edit12",   "Edit13",      "btnCImport",
    "btnCClear", "btnCCancel", "rbnCComma", "rbnCTab", "btnChelp", "ckbxCAppend", "btnCBrowse"};
const QStringList kProductTabOrder = {"Edit14",    "Edit15",      "Edit16",    "Edit17",
                                      "Edit18",    "Edit19",      "Edit20",    "btnPImport",
                                      "btnPClear", "btnPCancel",  "rbnPComma", "rbnPTab",
                                      "Memo1",     "ckbxPAppend", "btnPBrowse"};

std::vector<FieldRow> AllFieldRows() {
  std::vector<FieldRow> rows(std::begin(kCustomerRows), std::end(kCustomerRows));
  rows.insert(rows.end(), std::begin(kProductRows), std::end(kProductRows));
  return rows;
}

// Qt Test runs a slot that has a partner ending in _data once for each row the partner adds, with
// init() and cleanup() around each run.
class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { form_ = std::make_unique<TForm1>(); }
  void cleanup() { form_.reset(); }

  void window() {
    QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Quorvane"));
    QCOMPARE(form_->size(), QSize(278, 399));
    QCOMPARE(form_->minimumSize(), QSize(278, 399));
    QCOMPARE(form_->maximumSize(), QSize(278, 399));  // not resizable
    QCOMPARE(form_->pos(), QPoint(256, 77));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // pointSize() is -1 for a font set in pixels, so this also demands a size in points. family()
    // gives the family that was asked for, so the next check does not need Arial to be installed.
    QCOMPARE(form_->font().pointSize(), 8);
    QCOMPARE(form_->font().family(), QStringLiteral("Arial"));
  }

  void icon() {
    const QIcon icon = form_->windowIcon();
    // The exact size has to be in the icon, since pixmap() may scale a larger picture down to the
    // one asked for, which could blend in new colours.
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    }
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    QVERIFY(colours.size() > 2);  // a picture, not a blank
  }

  void pages() {
    auto* pages = Control<QTabWidget>(*form_, "PageControl1");
    QVERIFY(pages);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("Customers"));
    QCOMPARE(pages->tabText(0), QStringLiteral("Customers"));
    QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("Products"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Products"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("Products"));  // as stored
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");  // null: no caption
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("autoSize");  // the stored size is the least: the caption is never cut
    for (const ControlRow& row : kOtherControls) {
      const QString name = row.name;
      // The control's name is the row's tag, so a failure names the control. A null QString, not
      // an empty one, stands for no caption, and controls() tells them apart.
      QTest::newRow(row.name) << name << row.kind << row.parent
                              << (row.caption ? QString(row.caption) : QString()) << row.geometry
                              << (name.startsWith("Label"));
    }
    // Generic because the tables are arrays of different lengths, 13 and 7. Each FieldRow becomes
    // three test rows, so the two calls below add 60 to the 24 above.
    const auto addRows = [](const auto& rows, const char* page) {
      for (const FieldRow& row : rows) {
        QTest::newRow(row.box) << row.box << "QLineEdit" << page << QString()
                               << QRect(8, row.boxTop, 34, 21) << false;
        QTest::newRow(row.arrow) << row.arrow << "QLabel" << page << "->"
                                 << QRect(46, row.arrowTop, 9, 13) << true;
        QTest::newRow(row.label) << row.label << "QLabel" << page << row.caption
                                 << QRect(64, row.labelTop, row.labelWidth, 19) << false;
      }
    };
    addRows(kCustomerRows, "Customers");
    addRows(kProductRows, "Products");
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(bool, autoSize);
    // findChild() searches all levels below the form, so the parent is checked separately to make
    // sure that the control is on the right page.
    QWidget* control = form_->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->metaObject()->className(), kind);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    // The width of text depends on the font the machine supplies, so the position must match
    // exactly but the size may grow. Label1, stored as 32 by 13 at (8, 14), passes at 36 by 15 if
    // its size hint asks for no more, and fails at 31 wide.
    if (autoSize) {
      QCOMPARE(control->pos(), geometry.topLeft());
      QVERIFY(control->width() >= geometry.width());
      QVERIFY(control->height() >= geometry.height());
      QVERIFY(control->width() >= control->sizeHint().width());
      QVERIFY(control->height() >= control->sizeHint().height());
    } else {
      QCOMPARE(control->geometry(), geometry);
    }
    if (!caption.isNull()) QCOMPARE(control->property("text").toString(), caption);
  }

  void fieldRowsAreThePagesBoxes() {
    // The boxes and captions above are the window's copy of the pages' one list of boxes (the
    // import's profiles): the same boxes with the same captions, in the same order.
    const std::pair<const FieldRow*, const FieldRow*> pages[] = {
        {std::begin(kCustomerRows), std::end(kCustomerRows)},
        {std::begin(kProductRows), std::end(kProductRows)}};
    QCOMPARE(std::size(pages), std::size(kPageProfiles));
    for (size_t page = 0; page < std::size(pages); ++page) {
      const std::vector<MappingEntry>& boxes = kPageProfiles[page]->mapping;
      QCOMPARE(static_cast<size_t>(pages[page].second - pages[page].first), boxes.size());
      for (size_t i = 0; i < boxes.size(); ++i) {
        const FieldRow& row = pages[page].first[i];
        QCOMPARE(QString::fromLatin1(row.box), QString::fromLatin1(boxes[i].box));
        QCOMPARE(QString::fromLatin1(row.caption), QString::fromLatin1(boxes[i].caption));
      }
    }
  }

  // controls() shows that each row has its control, and these counts show the reverse, that no
  // control of these kinds lacks a row. The 44 labels are 20 arrows, 20 field labels and 4 column
  // headings. The bevels are not counted: QLabel and QPlainTextEdit derive from QFrame, so a
  // search for QFrame would return those too.
  void everyControlIsInTheTables() {
    QCOMPARE(form_->findChildren<QLineEdit*>().size(), 20);
    QCOMPARE(form_->findChildren<QLabel*>().size(), 44);
    QCOMPARE(form_->findChildren<QPushButton*>().size(), 9);
    QCOMPARE(form_->findChildren<QRadioButton*>().size(), 4);
    QCOMPARE(form_->findChildren<QCheckBox*>().size(), 2);
    QCOMPARE(form_->findChildren<QPlainTextEdit*>().size(), 1);
    QCOMPARE(form_->findChildren<QProgressBar*>().size(), 1);
  }

  void fonts() {
    for (const FieldRow& row : AllFieldRows()) {
      QCOMPARE(Control<QLabel>(*form_, row.label)->font().pointSize(), 10);
      QCOMPARE(Control<QLabel>(*form_, row.arrow)->font().pointSize(), 8);
      QCOMPARE(Control<QLineEdit>(*form_, row.box)->font().pointSize(), 8);
    }
    for (const char* name : {"Label1", "Label2", "Label29", "Label30", "Memo1", "btnCImport",
                             "rbnPComma", "ckbxCAppend"}) {
      QCOMPARE(Control(*form_, name)->font().pointSize(), 8);
    }
  }

  // Compares palette roles, not resolved colours, so the result does not depend on the palette in
  // use. The role alone paints nothing: a label shows its fill only with autoFillBackground() on,
  // and with it off the arrow lets the page show through.
  void colours() {
    for (const FieldRow& row : AllFieldRows()) {
      QLabel* label = Control<QLabel>(*form_, row.label);
      QCOMPARE(label->backgroundRole(), row.colour);
      QVERIFY(label->autoFillBackground());
      QVERIFY(!Control<QLabel>(*form_, row.arrow)->autoFillBackground());
    }
    // A scroll area draws its content on the viewport, so the memo's background role is looked up
    // there and not on the memo itself.
    QCOMPARE(Control<QPlainTextEdit>(*form_, "Memo1")->viewport()->backgroundRole(),
             QPalette::ToolTipBase);
  }

  // tabKey_data() uses these rows too, and only tabKey() needs the page index: tabOrder() walks a
  // chain that runs through both pages.
  void tabOrder_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("Customers") << 0 << kCustomerTabOrder;
    QTest::newRow("Products") << 1 << kProductTabOrder;
  }

  // The focus chain holds the page's controls in the stored order, after the tab row.
  void tabOrder() {
    QFETCH(QStringList, order);
    QWidget* start = Control(*form_, "PageControl1");
    QVERIFY(start);
    // The chain also passes the other page's controls and Qt's inner widgets, such as the tab bar;
    // names outside this set are skipped.
    const QSet<QString> wanted(order.begin(), order.end());
    QStringList met;
    QWidget* widget = start;
    int steps = 0;
    // The body runs before the test, so the walk can begin at the widget where it must end. The
    // step limit stops a chain that loops without coming back to start, which the next check then
    // reports.
    do {
      if (wanted.contains(widget->objectName())) met.append(widget->objectName());
      widget = widget->nextInFocusChain();
    } while (widget != start && ++steps < 1000);
    QVERIFY2(widget == start, "the focus chain is not one ring");
    QCOMPARE(met, order);
  }

  // Pressing Tab from the tab row visits the page's controls in that order and comes back to
  // the tab row; of a radio pair only the checked button takes the focus.
  void tabKey_data() { tabOrder_data(); }
  void tabKey() {
    QFETCH(int, page);
    QFETCH(QStringList, order);
    QVERIFY(ShowAndActivate(*form_));
    RecordingDisplay::Take();  // the help text is not what this is about
    auto* pages = Control<QTabWidget>(*form_, "PageControl1");
    // Tab skips the controls of a page that is not showing, so the page is switched before the
    // walk begins.
    pages->setCurrentIndex(page);
    // QTabWidget hands its focus to its tab bar, so the widget that has the focus afterwards is a
    // child of pages. It marks the start and the end of the walk.
    pages->setFocus();
    QWidget* tabRow = QApplication::focusWidget();
    QVERIFY(tabRow);
    QCOMPARE(tabRow->parentWidget(), pages);
    QStringList visited;
    // The bound ends the loop if the focus does not return. Customers has 21 names and the key
    // passes over one radio button, so 20 controls are visited and the 21st press comes back to
    // the tab row, out of 22 allowed.
    for (int i = 0; i <= order.size(); ++i) {
      QVERIFY2(QApplication::focusWidget(), qPrintable(visited.join(' ')));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY2(QApplication::focusWidget(), qPrintable(visited.join(' ')));
      if (QApplication::focusWidget() == tabRow) break;
      visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(QApplication::focusWidget(), tabRow);
    // The Comma button starts checked on both pages, so the Tab button is the one of the pair that
    // the key passes over.
    order.removeAll(page == 0 ? "rbnCTab" : "rbnPTab");
    QCOMPARE(visited, order);
  }

  // The window's connection takes the database that the environment names, as the window is made.
  void databaseFromTheEnvironment() {
    const std::string named = "host=/nowhere dbname=shop";
    ::setenv("QUORVANE_DATABASE", named.c_str(), 1);
    // Built between the two calls because init() made form_ before the variable was set. The
    // variable is cleared before the checks, since a failed check returns at once and would leave
    // it set for the forms of later tests.
    const TForm1 window;
    ::unsetenv("QUORVANE_DATABASE");
    QCOMPARE(window.AdsConnection1.Database(), named);
    QVERIFY(!window.AdsConnection1.IsConnected());
  }

  void initialStates() {
    QVERIFY(Control<QRadioButton>(*form_, "rbnCComma")->isChecked());
    QVERIFY(!Control<QRadioButton>(*form_, "rbnCTab")->isChecked());
    QVERIFY(Control<QRadioButton>(*form_, "rbnPComma")->isChecked());
    QVERIFY(!Control<QRadioButton>(*form_, "rbnPTab")->isChecked());
    QVERIFY(Control<QCheckBox>(*form_, "ckbxCAppend")->isChecked());
    QVERIFY(Control<QCheckBox>(*form_, "ckbxPAppend")->isChecked());
    for (QLineEdit* box : form_->findChildren<QLineEdit*>()) QVERIFY(box->text().isEmpty());
    QVERIFY(form_->SelectedSourceFile.empty());
    QVERIFY(form_->OpenDialog1.FileName().empty());
    QVERIFY(!form_->AdsConnection1.IsConnected());
    QVERIFY(!form_->AdsTable1.Active());
    QVERIFY(form_->AdsTable1.TableName().empty());
    QCOMPARE(form_->AdsTable1.AdsConnection(), &form_->AdsConnection1);
    QCOMPARE(form_->AdsConnection1.ConnectPath(), std::string("./"));
    QCOMPARE(form_->AdsConnection1.Database(), std::string());  // the table files

    auto* memo = Control<QPlainTextEdit>(*form_, "Memo1");
    QVERIFY(memo->isReadOnly());
    QVERIFY(memo->toPlainText().isEmpty());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    auto* bar = Control<QProgressBar>(*form_, "ProgressBar1");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    // A QProgressBar left alone reports -1, so 0 shows that a value was set. An import changes the
    // maximum, so these numbers belong to a new form.
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->orientation(), Qt::Horizontal);

    for (const char* name : {"Bevel1", "Bevel2"}) {
      QCOMPARE(Control<QFrame>(*form_, name)->frameShape(), QFrame::Box);
      QCOMPARE(Control<QFrame>(*form_, name)->frameShadow(), QFrame::Sunken);
    }
    // No default or cancel button: Enter and Escape press nothing.
    for (QPushButton* button : form_->findChildren<QPushButton*>()) {
      // Both flags are checked because an autoDefault button in a dialog becomes the default one
      // when it takes the focus.
      QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
    }
  }

  // Radio buttons exclude each other among the children of one parent, so each page has to be the
  // parent of its own pair. If the four shared one group, the click on rbnCTab would clear
  // rbnPComma as well.
  void choicesOfThePagesAreIndependent() {
    ShowAndActivate(*form_);
    RecordingDisplay::Take();  // the help text is not what this is about
    auto* pages = Control<QTabWidget>(*form_, "PageControl1");
    // Clicks need a visible target, and Products is the page that opens first.
    pages->setCurrentIndex(0);
    QTest::mouseClick(Control<QRadioButton>(*form_, "rbnCTab"), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>(*form_, "ckbxCAppend"), Qt::LeftButton);
    QVERIFY(Control<QRadioButton>(*form_, "rbnCTab")->isChecked());
    QVERIFY(!Control<QRadioButton>(*form_, "rbnCComma")->isChecked());
    QVERIFY(!Control<QCheckBox>(*form_, "ckbxCAppend")->isChecked());
    QVERIFY(Control<QRadioButton>(*form_, "rbnPComma")->isChecked());
    QVERIFY(!Control<QRadioButton>(*form_, "rbnPTab")->isChecked());
    QVERIFY(Control<QCheckBox>(*form_, "ckbxPAppend")->isChecked());
    pages->setCurrentIndex(1);
    // The same from the other side: rbnCTab, set earlier, has to survive a click on the Products
    // page.
    QTest::mouseClick(Control<QRadioButton>(*form_, "rbnPTab"), Qt::LeftButton);
    QVERIFY(Control<QRadioButton>(*form_, "rbnPTab")->isChecked());
    QVERIFY(!Control<QRadioButton>(*form_, "rbnPComma")->isChecked());
    QVERIFY(Control<QRadioButton>(*form_, "rbnCTab")->isChecked());
  }

 private:
  TempWorkingDirectory dir_;
  std::unique_ptr<TForm1> form_;
};

// Initialising this constant registers the class. The unnamed namespace lets other test files use
// the same name for theirs.
const bool registered = RegisterTestClass<LayoutTest>();

}  // namespace
}  // namespace quorvane::testing

#include "LayoutTest.moc"
