// The mappings a user saved under a name, per page, in the user's configuration (QSettings of
// the organisation "Quorvane" and the application "Quorvane Import Assistant", on Linux
// ~/.config/Quorvane/Quorvane Import Assistant.conf), never in the tables: so the next file of
// the same supplier is mapped by picking its name. A mapping is kept with the reading it was
// made for: its `--columns` list and the reading (line rules, delimiter, titles, encoding).
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>

#include "import/SourceReading.h"

namespace quorvane {

struct SavedMapping {
  QString name;
  QString columns;  // as `--columns` takes it
  SourceReading reading;
};

class SavedMappings {
 public:
  // Requires: settings outlives this.
  explicit SavedMappings(QSettings& settings) : settings_(settings) {}

  // The names saved for the page ("customer" or "product"), in the order they were first saved.
  QStringList Names(const QString& page) const;
  std::optional<SavedMapping> Find(const QString& page, const QString& name) const;
  // Saves the mapping under its name, in place of one saved under that name before.
  void Save(const QString& page, const SavedMapping& mapping);
  void Remove(const QString& page, const QString& name);

 private:
  QList<SavedMapping> All(const QString& page) const;
  void Write(const QString& page, const QList<SavedMapping>& mappings);

  QSettings& settings_;
};

}  // namespace quorvane
