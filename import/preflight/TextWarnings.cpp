/*
 * Checks whether the non-ASCII texts bound for text and memo fields fit the encoding the file is
 * read with. Add has two paths: read as is, a UTF-8 text is reported at once as long as the
 * LineFamily allows it; read as UTF-8, a refused line that fits Windows-1252 is only counted, with
 * the first one kept as a sample. Finish turns these totals into the closing warnings, so it comes
 * after the last Add.
 */
#include "import/preflight/TextWarnings.h"

#include "import/reading/TextEncoder.h"
#include "import/reading/VisibleText.h"
#include "import/run/EntryPlace.h"

namespace quorvane {

namespace {

constexpr size_t kShown = 30;

// Whether every byte of text is a character of Windows-1252 (so that the text reads as it).
bool Windows1252Text(std::string_view text) {
  for (const char c : text) {
    if (!Windows1252Character(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

TextWarnings::TextWarnings(const ImportProfile& profile, const MappingColumns& columns,
                           const engine::TableSchema& schema, const SourceReading& reading)
    : encoding_(reading.encoding), utf8_("more value is UTF-8 text", "more values are UTF-8 text") {
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    const MappingColumns::Column& box = columns.columns()[i];
    const int ordinal = profile.mapping[i].ordinal;
    if (box.empty || !box.isNumber || box.columnNumber < 1) continue;
    if (ordinal < 0 || ordinal >= static_cast<int>(schema.fields.size())) continue;
    const FieldKind kind = KindOf(schema.fields[static_cast<size_t>(ordinal)]);
    if (kind != FieldKind::kText && kind != FieldKind::kMemo) continue;
    watched_.push_back({box.columnNumber, FieldPlace(FieldNameAt(schema, ordinal), ordinal)});
  }
}

void TextWarnings::Add(int64_t number, const FieldList& fields, bool ascii, bool refused,
                       const WarningSink& found) {
  if (ascii) return;
  const bool asIs = encoding_ == TextEncoding::kAsIs;
  // Under UTF-8 only refused lines are of interest; under any encoding other than these two
  // nothing is looked at.
  if (!asIs && !(encoding_ == TextEncoding::kUtf8 && refused)) return;
  for (const Watched& watched : watched_) {
    if (static_cast<size_t>(watched.column) > fields.size()) continue;
    const std::string_view text = fields[static_cast<size_t>(watched.column - 1)];
    // A byte-order mark at the start has a warning of its own (FileSurvey.h).
    const bool marked = number == 1 && text.substr(0, 3) == "\xEF\xBB\xBF";
    // The mark's three bytes are not ASCII, so they are left out of this test; otherwise a first
    // field such as NAME behind a mark would be reported as UTF-8 text.
    if (IsAscii(marked ? text.substr(3) : text)) continue;
    const std::string where = "line " + std::to_string(number) + ", column " +
                              std::to_string(watched.column) + watched.place;
    if (asIs) {
      // The text is tested before Take, so that 8-bit texts, which are no finding here, do not use
      // up the named ones.
      if (!IsUtf8(text) || !utf8_.Take()) continue;
      found({number, where + ": " + QuotedVisibleText(text, kShown) +
                         " is UTF-8 text, but the table keeps 8-bit text, where it reads as " +
                         QuotedVisibleText(Windows1252AsUtf8(text), kShown) +
                         ": read the file with --encoding utf-8"});
    } else if (!IsUtf8(text) && Windows1252Text(text)) {
      // The old count is compared, so the sample text is built for the first such line alone while
      // later lines just add to the count.
      if (eightBitLines_++ == 0) {
        firstEightBit_ = where + ": " + QuotedVisibleText(Windows1252AsUtf8(text), kShown);
      }
      return;  // one per line
    }
  }
}

void TextWarnings::Finish(const WarningSink& found) const {
  if (const auto rest = utf8_.Rest()) found(*rest);
  if (eightBitLines_ == 0) return;
  // Number 0 instead of a line number, as the warning is about the whole file.
  found({0, Counted(eightBitLines_, "line holds", "lines hold") +
                " text that is not UTF-8 but reads as Windows-1252 (" + firstEightBit_ +
                "): the file looks Windows-1252 or Latin-1: read it with --encoding windows-1252"});
}

}  // namespace quorvane
