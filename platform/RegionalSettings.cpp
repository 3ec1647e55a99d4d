// Reading the regional settings from the locale the environment names, through QtCore's own
// locale data (no C library locale files needed). Each item comes from the locale of its
// category: the decimal separator from LC_NUMERIC's, the date and time items from LC_TIME's
// (LC_ALL overriding both, LANG standing in for an unset one). Items that do not fit the plain
// struct fall back to the United States value of that item:
//   - a separator that is not a single ASCII punctuation character (the Arabic decimal
//     separator, say), or a decimal separator that is a sign;
//   - a locale Qt does not know, or "C"/"POSIX", which gives the United States style whole.
// The short date format is kept as Qt writes it (UTF-8); only its first d/m/y/e letter matters.
// The AM and PM texts are kept in UTF-8, the encoding a source file of that locale would use.
#include "platform/RegionalSettings.h"

#include <QLocale>
#include <QString>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

namespace quorvane {
namespace {

// The variables that name the locale of each category, in the order they are looked at.
constexpr std::initializer_list<const char*> kNumericVariables = {"LC_ALL", "LC_NUMERIC", "LANG"};
constexpr std::initializer_list<const char*> kTimeVariables = {"LC_ALL", "LC_TIME", "LANG"};

// The first of the variables that is set and not empty, or nothing.
const char* FirstSetVariable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return name;
  }
  return nullptr;
}

// The value of the first of the variables that is set and not empty, or "".
std::string FirstSet(std::initializer_list<const char*> names) {
  const char* variable = FirstSetVariable(names);
  return variable == nullptr ? std::string() : std::getenv(variable);
}

// "C", "POSIX" and "C.<encoding>": the plain locale, whose settings are the United States'.
bool IsPlainLocale(const std::string& name) {
  return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// The Qt locale a locale name stands for, or nothing for "C", "POSIX", "" and unknown names.
std::optional<QLocale> LocaleNamed(const std::string& name) {
  if (name.empty() || IsPlainLocale(name)) return std::nullopt;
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

}  // namespace

RegionalSettings RegionalSettings::UnitedStates() { return RegionalSettings{}; }

RegionalSettings RegionalSettings::German() {
  RegionalSettings settings;
  settings.decimalSeparator = ',';
  settings.dateSeparator = '.';
  settings.shortDateFormat = "dd.MM.yyyy";
  settings.timeSeparator = ':';
  settings.amText.clear();
  settings.pmText.clear();
  return settings;
}

std::vector<UnknownLocale> UnknownLocales() {
  std::vector<UnknownLocale> unknown;
  const auto look = [&](std::initializer_list<const char*> variables, bool numeric) {
    const char* variable = FirstSetVariable(variables);
    if (variable == nullptr) return;
    const std::string name = std::getenv(variable);
    if (IsPlainLocale(name) || LocaleNamed(name)) return;
    for (UnknownLocale& known : unknown) {
      if (known.variable == variable) {
        (numeric ? known.numeric : known.time) = true;
        return;
      }
    }
    UnknownLocale locale{variable, name, numeric, !numeric};
    unknown.push_back(locale);
  };
  look(kNumericVariables, true);
  look(kTimeVariables, false);
  return unknown;
}

RegionalSettings SystemRegionalSettings() {
  const RegionalSettings us = RegionalSettings::UnitedStates();
  RegionalSettings settings = us;
  if (std::optional<QLocale> numeric = LocaleNamed(FirstSet(kNumericVariables))) {
    settings.decimalSeparator = DecimalSeparatorOf(numeric->decimalPoint(), us.decimalSeparator);
  }
  if (std::optional<QLocale> time = LocaleNamed(FirstSet(kTimeVariables))) {
    const QString dateFormat = time->dateFormat(QLocale::ShortFormat);
    settings.shortDateFormat = dateFormat.toStdString();
    settings.dateSeparator = DateSeparatorOf(dateFormat, us.dateSeparator);
    settings.timeSeparator =
        TimeSeparatorOf(time->timeFormat(QLocale::ShortFormat), us.timeSeparator);
    settings.amText = time->amText().toStdString();
    settings.pmText = time->pmText().toStdString();
  }
  return settings;
}

}  // namespace quorvane
