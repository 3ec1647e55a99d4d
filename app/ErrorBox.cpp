#include "app/ErrorBox.h"

#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvane {

namespace {

// The share of the screen's available area that the text may take before it scrolls: a box
// wider than half the screen reads badly, and the caption and the OK button need room beyond
// the text's two thirds of the height.
constexpr int kWidthShareDivisor = 2;
constexpr int kHeightShareNumerator = 2;
constexpr int kHeightShareDivisor = 3;
// Qt's message box makes a text wider than this wrap anyway; keeping below it keeps the text
// the width of the box.
constexpr int kWidestText = 500;
// The least room for the text, on screens so small that the shares would leave less.
constexpr int kLeastTextWidth = 120;
constexpr int kLeastTextHeight = 40;

// The name Qt's message box gives the label that holds its text.
constexpr const char* kMessageLabelName = "qt_msgbox_label";

// Laying out a text takes time that grows faster than its length (a million characters in one
// paragraph take minutes), and nobody reads that much in a box: a longer text is shown as its
// start and its end, where a refused value's message names the field.
constexpr qsizetype kShownHead = 16000;
constexpr qsizetype kShownTail = 4000;

// The text, or its start and end around a line that says how much was left out; never a half
// of a character that takes two UTF-16 units.
QString ShownText(const QString& text) {
  if (text.size() <= kShownHead + kShownTail) return text;
  qsizetype head = kShownHead;
  if (text.at(head - 1).isHighSurrogate()) --head;
  qsizetype tail = kShownTail;
  if (text.at(text.size() - tail).isLowSurrogate()) --tail;
  const qsizetype leftOut = text.size() - head - tail;
  return text.left(head) +
         QStringLiteral("\n[... %1 characters left out ...]\n")
             .arg(QLocale::c().toString(leftOut)) +
         text.right(tail);
}

}  // namespace

ErrorBox::ErrorBox(const QString& caption, const QString& text, QWidget* parent)
    : QMessageBox(QMessageBox::Critical, caption, ShownText(text), QMessageBox::Ok, parent),
      view_(new QTextEdit(this)) {
  setTextFormat(Qt::PlainText);
  setWindowModality(Qt::ApplicationModal);

  view_->setObjectName(QStringLiteral("ErrorText"));
  view_->setReadOnly(true);
  view_->setAcceptRichText(false);
  view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view_->setPlainText(QMessageBox::text());
  view_->setLineWrapMode(QTextEdit::WidgetWidth);
  view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view_->document()->setDocumentMargin(0);
  // It looks like the box's own text: no frame, the box's background. A click gives it the
  // focus (to select or scroll by keys); at first OK has it, so Enter closes the box.
  view_->setFrameShape(QFrame::NoFrame);
  QPalette palette = view_->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  view_->setPalette(palette);
  view_->setFocusPolicy(Qt::ClickFocus);

  // The view takes the place of the box's own label, which stays hidden and keeps the text only
  // for text(). Should a Qt release name its label otherwise, the box keeps its own label,
  // showing the text as plain text still.
  auto* label = findChild<QLabel*>(QString::fromLatin1(kMessageLabelName));
  if (label != nullptr && layout() != nullptr && layout()->replaceWidget(label, view_) != nullptr) {
    label->hide();
  } else {
    delete view_;
    view_ = nullptr;
  }
}

void ErrorBox::showEvent(QShowEvent* event) {
  // Before the message box fixes its size from its layout, which holds the view.
  if (view_ != nullptr) FitViewToScreen();
  QMessageBox::showEvent(event);
}

void ErrorBox::FitViewToScreen() {
  const QWidget* anchor = parentWidget() != nullptr ? parentWidget() : this;
  const QRect available = anchor->screen()->availableGeometry();
  const int widest =
      std::max(kLeastTextWidth, std::min(kWidestText, available.width() / kWidthShareDivisor));
  const int tallest =
      std::max(kLeastTextHeight, available.height() * kHeightShareNumerator / kHeightShareDivisor);

  // The text laid out as the view lays it out: its natural width, then its height when wrapped
  // at the width it gets.
  const std::unique_ptr<QTextDocument> probe(view_->document()->clone());
  probe->setDefaultFont(view_->font());
  probe->setTextWidth(-1);
  const int natural = static_cast<int>(std::ceil(probe->idealWidth()));
  int width = std::clamp(natural, 1, widest);
  probe->setTextWidth(width);
  int height = static_cast<int>(std::ceil(probe->size().height()));
  if (height > tallest) {
    // Scrolls: the scroll bar takes its room beside the text, which keeps its width.
    height = tallest;
    width += view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
  }
  const int frame = 2 * view_->frameWidth();
  view_->setMinimumSize(width + frame, height + frame);
}

}  // namespace quorvane
