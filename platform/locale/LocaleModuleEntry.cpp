// The module of the locale data (LocaleModule.h): the regional settings items of a locale, from
// QtCore's locale data. Items that do not fit the plain struct keep the value they have (the
// United States one):
//   - a separator that is not a single ASCII punctuation character (the Arabic decimal
//     separator, say), or a decimal separator that is a sign;
//   - a locale Qt does not know, which the module says it does not know.
// The short date format is kept as Qt writes it (UTF-8); only its first d/m/y/e letter matters.
// The AM and PM texts are kept in UTF-8, the encoding a source file of that locale would use.
#include <QLocale>
#include <QString>
#include <optional>
#include <string>

#include "platform/LocaleModule.h"

namespace quorvane {
namespace {

// The Qt locale a locale name stands for, or nothing for a name Qt does not know (or knows as
// the plain locale).
std::optional<QLocale> LocaleNamed(const std::string& name) {
  if (name.empty()) return std::nullopt;
  QLocale locale(QString::fromLatin1(name.c_str()));
  if (locale.language() == QLocale::C) return std::nullopt;
  return locale;
}

// The text when it is one ASCII punctuation character (no letter, digit or space, which the
// rules read as parts of the texts around a separator), or fallback.
char SingleAscii(const QString& text, char fallback) {
  if (text.size() != 1) return fallback;
  const char16_t c = text[0].unicode();
  const bool punctuation = c > 0x20 && c < 0x7F && !(c >= '0' && c <= '9') &&
                           !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z');
  return punctuation ? static_cast<char>(c) : fallback;
}

// The decimal separator: also never a sign, which a number text reads as such.
char DecimalSeparatorOf(const QString& text, char fallback) {
  const char c = SingleAscii(text, fallback);
  return c == '+' || c == '-' ? fallback : c;
}

bool IsFormatLetter(QChar c) { return c.isLetter(); }

// The separator between the fields of a date format: the first character after the first field
// letter that is neither a letter, a quote nor an invisible mark (such as a direction mark).
char DateSeparatorOf(const QString& format, char fallback) {
  bool inField = false;
  for (QChar c : format) {
    if (IsFormatLetter(c)) {
      inField = true;
      continue;
    }
    if (!inField || c == u'\'' || c.category() == QChar::Other_Format) continue;
    if (c == u' ') continue;  // "yy. M. d.": the dot, not the space, separates
    return SingleAscii(QString(c), fallback);
  }
  return fallback;
}

// The separator after the hour of a time format ("h:mm AP" gives ":", "H.mm" gives ".").
char TimeSeparatorOf(const QString& format, char fallback) {
  qsizetype at = 0;
  while (at < format.size() && format[at] != u'h' && format[at] != u'H') ++at;
  while (at < format.size() && (format[at] == u'h' || format[at] == u'H')) ++at;
  if (at >= format.size()) return fallback;
  return SingleAscii(QString(format[at]), fallback);
}

bool Knows(const std::string& name) { return LocaleNamed(name).has_value(); }

void NumericItems(const std::string& name, RegionalSettings* settings) {
  if (std::optional<QLocale> numeric = LocaleNamed(name)) {
    settings->decimalSeparator =
        DecimalSeparatorOf(numeric->decimalPoint(), settings->decimalSeparator);
  }
}

void TimeItems(const std::string& name, RegionalSettings* settings) {
  if (std::optional<QLocale> time = LocaleNamed(name)) {
    const QString dateFormat = time->dateFormat(QLocale::ShortFormat);
    settings->shortDateFormat = dateFormat.toStdString();
    settings->dateSeparator = DateSeparatorOf(dateFormat, settings->dateSeparator);
    settings->timeSeparator =
        TimeSeparatorOf(time->timeFormat(QLocale::ShortFormat), settings->timeSeparator);
    settings->amText = time->amText().toStdString();
    settings->pmText = time->pmText().toStdString();
  }
}

const LocaleModule kModule{&Knows, &NumericItems, &TimeItems};

}  // namespace
}  // namespace quorvane

extern "C" __attribute__((visibility("default"))) const quorvane::LocaleModule*
QuorvaneLocaleModule() {
  return &quorvane::kModule;
}
