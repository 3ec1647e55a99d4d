// The row of choices above the grid's columns: for each column of the file, the field of the
// page it feeds, or none ("-"). Each choice lies over its column's heading and follows it when
// the columns are resized or scrolled. It only shows a mapping and tells of a choice made; the
// window keeps the mapping (ColumnMapping.h).
#pragma once

#include <QComboBox>
#include <QList>
#include <QStringList>
#include <QWidget>

class QTableView;

namespace quorvane {

class MappingStrip : public QWidget {
  Q_OBJECT

 public:
  // The most columns that get a choice: more is no list of customers or products.
  static constexpr int kMostColumns = 256;

  MappingStrip(QTableView* view, QWidget* parent);

  // The choices' texts after "-": one per field the page's boxes feed, in box order.
  void SetFields(const QStringList& fields);
  // One choice per column; entry of each column by EntryOf (-1 for none).
  void SetColumns(int columns);
  void ShowEntry(int column, int entry);

  QComboBox* ChoiceAt(int column) const;
  int columns() const { return static_cast<int>(choices_.size()); }
  // The first and the last choice, for the tab order.
  QWidget* First() const;
  QWidget* Last() const;

 signals:
  void entryChosen(int column, int entry);
  // A column's choice got the focus: the choices that follow (arrow keys walk the fields one by
  // one) are all about that column, until another takes the focus.
  void choiceFocused(int column);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();

  QTableView* view_;
  QWidget* inner_;  // as wide as the grid's cells, so that it clips the choices as the grid does
  QStringList fields_;
  QList<QComboBox*> choices_;
};

}  // namespace quorvane
