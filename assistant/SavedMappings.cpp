/*
 * Stores named column mappings, each with its way of reading a file, in the settings, as one array
 * per page. All and Write are the only methods that touch the settings; the others work on the
 * list that All returns. Save and Remove therefore read the page's whole list, change it and write
 * it back.
 */
#include "assistant/SavedMappings.h"

namespace quorvane {

namespace {

QString GroupOf(const QString& page) { return QStringLiteral("mappings/") + page; }

}  // namespace

QList<SavedMapping> SavedMappings::All(const QString& page) const {
  QList<SavedMapping> mappings;
  const int size = settings_.beginReadArray(GroupOf(page));
  for (int i = 0; i < size; ++i) {
    settings_.setArrayIndex(i);
    SavedMapping mapping;
    mapping.name = settings_.value("name").toString();
    mapping.columns = settings_.value("columns").toString();
    // Any other text, or none, means the plain line rules.
    mapping.reading.rules = settings_.value("reading").toString() == QStringLiteral("spreadsheet")
                                ? LineRules::kCsv
                                : LineRules::kPlain;
    // A name that is not recognised leaves the default of SourceReading in place, so a damaged
    // entry still loads; the encoding is treated alike.
    const std::optional<char> delimiter =
        DelimiterNamed(settings_.value("delimiter").toString().toStdString());
    if (delimiter) mapping.reading.delimiter = *delimiter;
    mapping.reading.header = settings_.value("titles").toBool();
    const std::optional<TextEncoding> encoding =
        EncodingNamed(settings_.value("encoding").toString().toStdString());
    if (encoding) mapping.reading.encoding = *encoding;
    // An entry without a name could not be picked, so it is skipped, and the next Write for the
    // page drops it from the settings.
    if (!mapping.name.isEmpty()) mappings.append(mapping);
  }
  // Closes the group that beginReadArray opened; otherwise later keys would be looked up inside
  // it.
  settings_.endArray();
  return mappings;
}

void SavedMappings::Write(const QString& page, const QList<SavedMapping>& mappings) {
  // The old array goes first. Writing two entries over three would otherwise leave the keys of the
  // third behind in the settings.
  settings_.remove(GroupOf(page));
  settings_.beginWriteArray(GroupOf(page), static_cast<int>(mappings.size()));
  for (int i = 0; i < mappings.size(); ++i) {
    settings_.setArrayIndex(i);
    settings_.setValue("name", mappings[i].name);
    settings_.setValue("columns", mappings[i].columns);
    const SourceReading& reading = mappings[i].reading;
    settings_.setValue("reading", reading.rules == LineRules::kCsv ? "spreadsheet" : "lines");
    // Tab is stored as a word; the other delimiters are stored as the character itself. All reads
    // both forms through DelimiterNamed.
    settings_.setValue("delimiter", reading.delimiter == '\t' ? QStringLiteral("tab")
                                                              : QString(QChar(reading.delimiter)));
    settings_.setValue("titles", reading.header);
    settings_.setValue("encoding",
                       QString::fromStdString(std::string(EncodingName(reading.encoding))));
  }
  settings_.endArray();
  // Writes the change out at once instead of waiting for the settings' own delayed save.
  settings_.sync();
}

QStringList SavedMappings::Names(const QString& page) const {
  QStringList names;
  for (const SavedMapping& mapping : All(page)) names.append(mapping.name);
  return names;
}

// Names are compared exactly, upper and lower case included, and the first match wins.
std::optional<SavedMapping> SavedMappings::Find(const QString& page, const QString& name) const {
  for (const SavedMapping& mapping : All(page)) {
    if (mapping.name == name) return mapping;
  }
  return std::nullopt;
}

void SavedMappings::Save(const QString& page, const SavedMapping& mapping) {
  QList<SavedMapping> mappings = All(page);
  bool replaced = false;
  // A mapping of the same name is overwritten where it stands, so the order of the list is kept; a
  // new name goes to the end.
  for (SavedMapping& each : mappings) {
    if (each.name == mapping.name) {
      each = mapping;
      replaced = true;
    }
  }
  if (!replaced) mappings.append(mapping);
  Write(page, mappings);
}

void SavedMappings::Remove(const QString& page, const QString& name) {
  QList<SavedMapping> mappings = All(page);
  // Removes every entry of that name. An unknown name just writes the same list back.
  mappings.removeIf([&](const SavedMapping& each) { return each.name == name; });
  Write(page, mappings);
}

}  // namespace quorvane
