/*
 * Keeps a row of combo boxes lined up with the columns of a table view. Header and scroll bar
 * signals lead to Place, which lays each box over its section. A choice made by the user goes out
 * as entryChosen, while ShowEntry sets a box from outside without sending that signal. Item 0 is
 * "-", so the item index is always the entry plus one.
 */
#include "assistant/MappingStrip.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace quorvane {

MappingStrip::MappingStrip(QTableView* view, QWidget* parent)
    : QWidget(parent), view_(view), inner_(new QWidget(this)) {
  QHeaderView* header = view_->horizontalHeader();
  connect(header, &QHeaderView::sectionResized, this, &MappingStrip::Place);
  connect(header, &QHeaderView::geometriesChanged, this, &MappingStrip::Place);
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &MappingStrip::Place);
  // Exists only to ask the style how high a combo box wants to be.
  QComboBox probe;
  setFixedHeight(probe.sizeHint().height());
}

void MappingStrip::SetFields(const QStringList& fields) {
  fields_ = fields;
  const int columns = static_cast<int>(choices_.size());
  // Dropping all boxes and making them anew gives each the new texts. They come back showing "-",
  // so the entries have to be shown again with ShowEntry.
  SetColumns(0);
  SetColumns(columns);
}

// Boxes are added and removed at the end only, so the column number that each box's handler
// captured stays right.
void MappingStrip::SetColumns(int columns) {
  columns = std::min(columns, kMostColumns);
  while (choices_.size() > columns) delete choices_.takeLast();
  while (choices_.size() < columns) {
    const int column = static_cast<int>(choices_.size());
    auto* choice = new QComboBox(inner_);
    choice->installEventFilter(this);
    choice->setAccessibleName(QStringLiteral("Field of column %1").arg(column + 1));
    choice->setToolTip(QStringLiteral("The field that column %1 feeds").arg(column + 1));
    choice->addItem(QStringLiteral("-"));
    choice->addItems(fields_);
    // activated fires on the user's choice and not on setCurrentIndex, so showing a mapping does
    // not echo back as a choice. Picking item 3 sends entry 2; picking "-" sends -1.
    connect(choice, &QComboBox::activated, this,
            [this, column](int index) { emit entryChosen(column, index - 1); });
    choices_.append(choice);
    if (column > 0) setTabOrder(choices_[column - 1], choice);
    choice->show();
  }
  Place();
}

void MappingStrip::ShowEntry(int column, int entry) {
  // Columns past kMostColumns have no box, so a call for them does nothing.
  if (column < 0 || column >= choices_.size()) return;
  choices_[column]->setCurrentIndex(entry + 1);
}

QComboBox* MappingStrip::ChoiceAt(int column) const {
  return column >= 0 && column < choices_.size() ? choices_[column] : nullptr;
}

QWidget* MappingStrip::First() const { return choices_.isEmpty() ? nullptr : choices_.first(); }
QWidget* MappingStrip::Last() const { return choices_.isEmpty() ? nullptr : choices_.last(); }

void MappingStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Place();
}

// A choice that gets the focus (by Tab) brings its column into the grid's view.
bool MappingStrip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const int column = static_cast<int>(choices_.indexOf(static_cast<QComboBox*>(watched)));
    if (column >= 0) emit choiceFocused(column);
    if (column >= 0 && view_->model() != nullptr && view_->model()->rowCount() > 0) {
      // Scrolling to the row already at the top moves the grid sideways to the column without
      // jumping to another row.
      const QModelIndex top = view_->indexAt(QPoint(0, 0));
      view_->scrollTo(view_->model()->index(top.isValid() ? top.row() : 0, column));
    }
  }
  // The event is only watched: the box still gets its focus handling.
  return QWidget::eventFilter(watched, event);
}

void MappingStrip::Place() {
  QHeaderView* header = view_->horizontalHeader();
  // The strip lies directly above the view, as wide; the grid's cells start after its line
  // numbers and frame.
  const int left = view_->frameWidth() + view_->verticalHeader()->width();
  const int right = view_->width() - view_->frameWidth();
  // The inner widget covers just the cells' area, so a box scrolled partly out to the left is cut
  // off there and not drawn over the line numbers.
  inner_->setGeometry(left, 0, std::max(0, right - left), height());
  for (int column = 0; column < choices_.size(); ++column) {
    QComboBox* choice = choices_[column];
    // The position counts from the viewport's left edge, with scrolling taken off: a column
    // starting at 300 in a grid scrolled by 120 is placed at 180.
    choice->setGeometry(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                        height());
  }
}

}  // namespace quorvane
