#include "import/conversion/AssignFieldText.h"

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "db/DatabaseErrors.h"
#include "import/conversion/CurrentYear.h"
#include "import/conversion/DateText.h"
#include "import/conversion/DateTimeText.h"
#include "import/conversion/IntegerText.h"
#include "import/conversion/NumberText.h"
#include "import/conversion/TimeText.h"
#include "platform/Exceptions.h"

namespace quorvane {
namespace {

constexpr int32_t kShortIntMin = -32768;
constexpr int32_t kShortIntMax = 32767;

// The first one or more letters of "False" or "True", in any mix of case.
std::optional<bool> LogicalTextValue(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto isPrefixOf = [text](std::string_view word) {
    if (text.size() > word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower != word[i]) return false;
    }
    return true;
  };
  if (isPrefixOf("false")) return false;
  if (isPrefixOf("true")) return true;
  return std::nullopt;
}

// The message with each "%s" replaced by the next text, byte for byte (a text may hold any
// byte, zero included, which printf would stop at).
std::string Substitute(std::string_view message, std::initializer_list<std::string_view> texts) {
  std::string result;
  auto next = texts.begin();
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '%' && i + 1 < message.size() && message[i + 1] == 's' &&
        next != texts.end()) {
      result.append(*next++);
      ++i;
    } else {
      result.push_back(message[i]);
    }
  }
  return result;
}

[[noreturn]] void RefuseText(std::string_view message, std::string_view text, const TField& field) {
  throw EDatabaseError(Substitute(message, {text, field.FieldName()}));
}

[[noreturn]] void RefuseDateTimeText(std::string_view message, std::string_view text) {
  throw EConvertError(Substitute(message, {text}));
}

void AssignInteger(TField& field, std::string_view text) {
  int32_t value = 0;
  if (ParseIntegerText(text, &value) != IntegerTextResult::kOk) {
    RefuseText("'%s' is not a valid integer value for field '%s'", text, field);
  }
  if (field.Kind() == FieldKind::kShortInt && (value < kShortIntMin || value > kShortIntMax)) {
    // The three numbers are written as whole numbers, never in an exponent form.
    throw EDatabaseError(
        Substitute("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                   {std::to_string(value), field.FieldName(), std::to_string(kShortIntMin),
                    std::to_string(kShortIntMax)}));
  }
  // A numeric field of this kind checks the whole number against its width itself.
  field.SetAsInteger(value);
}

}  // namespace

void AssignFieldText(TField& field, std::string_view text, const RegionalSettings& settings) {
  if (text.empty()) {
    field.Clear();
    return;
  }
  switch (field.Kind()) {
    case FieldKind::kText:
    case FieldKind::kMemo:
      field.SetAsText(text);  // a text field cuts to its size; a memo keeps the whole text
      return;
    case FieldKind::kBlob:
    case FieldKind::kBytes:
      field.SetAsBytes(text);  // a bytes field cuts to its size; a blob keeps the whole text
      return;
    case FieldKind::kLogical: {
      const std::optional<bool> value = LogicalTextValue(text);
      if (!value) RefuseText("'%s' is not a valid boolean value for field '%s'", text, field);
      field.SetAsBoolean(*value);
      return;
    }
    case FieldKind::kShortInt:
    case FieldKind::kInteger:
    case FieldKind::kAutoInc:
      AssignInteger(field, text);
      return;
    case FieldKind::kFloat:
    case FieldKind::kCurrency: {
      double value = 0;
      // A number beyond the double range is refused like any other text the kind cannot hold.
      if (ParseNumberText(text, settings.decimalSeparator, &value) != NumberTextResult::kOk) {
        RefuseText("'%s' is not a valid floating point value for field '%s'", text, field);
      }
      field.SetAsFloat(value);  // a numeric field checks the rounded value against its width
      return;
    }
    case FieldKind::kDate: {
      const std::optional<CivilDate> date = ParseDateText(text, settings, CurrentYear());
      if (!date) RefuseDateTimeText("'%s' is not a valid date", text);
      field.SetAsDate(*date);
      return;
    }
    case FieldKind::kTime: {
      const std::optional<TimeOfDay> time = ParseTimeText(text, settings);
      if (!time) RefuseDateTimeText("'%s' is not a valid time", text);
      field.SetAsTime(*time);
      return;
    }
    case FieldKind::kDateTime: {
      const std::optional<CivilDateTime> value = ParseDateTimeText(text, settings, CurrentYear());
      if (!value) RefuseDateTimeText("'%s' is not a valid date and time", text);
      field.SetAsDateTime(*value);
      return;
    }
  }
  assert(false && "every field kind is handled above");
}

}  // namespace quorvane
