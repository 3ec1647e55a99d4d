// Watching a box of the real error display from inside its modal loop.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/QuorvaneApplication.h"

namespace quorvane::testing {

BoxSeen WatchErrorBox(const std::function<void()>& open) {
  BoxSeen seen;
  // Runs in the box's own event loop; records what is needed and closes the box before the
  // test looks, so that a failing check cannot leave a modal box open.
  std::function<void()> look = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      QTimer::singleShot(10, look);
      return;
    }
    seen.opened = true;
    seen.available = box->screen()->availableGeometry();
    seen.frame = box->frameGeometry();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen.okButton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.plain = box->textFormat() == Qt::PlainText;
    if (auto* view = box->findChild<QTextEdit*>()) {
      seen.shown = view->toPlainText();
      seen.nothingToTheRight = view->horizontalScrollBar()->maximum() == 0;
      seen.scrolls = view->verticalScrollBar()->maximum() > 0;
      view->moveCursor(QTextCursor::End);
      view->ensureCursorVisible();
      seen.endReached = view->viewport()->rect().contains(view->cursorRect());
    }
    QTest::mouseClick(ok, Qt::LeftButton);
  };
  QTimer::singleShot(0, look);
  open();
  return seen;
}

RealErrorDisplay::RealErrorDisplay() {
  auto* application = dynamic_cast<QuorvaneApplication*>(QCoreApplication::instance());
  application->SetErrorDisplay(std::make_unique<MessageBoxErrorDisplay>());
}

RealErrorDisplay::~RealErrorDisplay() {
  auto* application = dynamic_cast<QuorvaneApplication*>(QCoreApplication::instance());
  application->SetErrorDisplay(std::make_unique<RecordingDisplay>());
}

}  // namespace quorvane::testing
