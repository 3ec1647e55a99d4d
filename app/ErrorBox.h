// The box of the error display: a modal QMessageBox with the critical (stop) icon, the caption,
// one OK button and the message, which may quote any bytes of a source file. So that no message
// can hide the box's caption or its OK button, or hide its own end:
//  - the text is plain text, never markup: a value that looks like HTML is shown as it is and
//    makes the box load nothing;
//  - the text stands in a read-only view that wraps at word boundaries, or anywhere in a word
//    too long for a line (a value of thousands of digits), so nothing lies beyond its right
//    edge;
//  - the view is as large as the text, up to half the screen's width and two thirds of its
//    height; a text larger than that scrolls, so the box stays within the screen and the end of
//    the text can still be reached. The text can be selected and copied;
//  - a text of more than 20,000 characters is shown as its first 16,000 and its last 4,000
//    characters, with a line between them that says how many were left out: laying out more
//    would keep the box from opening for minutes.
//
// Apart from the view it is Qt's own message box: text() is the text shown, Enter and Escape
// close it, and OK has the focus when it opens.
#pragma once

#include <QMessageBox>
#include <QString>

class QShowEvent;
class QTextEdit;

namespace quorvane {

class ErrorBox : public QMessageBox {
  Q_OBJECT

 public:
  // An application-modal box over parent (which may be null).
  ErrorBox(const QString& caption, const QString& text, QWidget* parent);

  // The view that shows the text.
  QTextEdit* TextView() const { return view_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Gives the view the size of its text, within the share of the screen the box may take.
  void FitViewToScreen();

  QTextEdit* view_;
};

}  // namespace quorvane
