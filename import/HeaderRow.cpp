/*
 * Reduces the known titles once, then reduces each field the same way and looks it up among them,
 * so both sides must go through ReducedTitle.
 */
#include "import/HeaderRow.h"

#include <algorithm>

namespace quorvane {

std::string ReducedTitle(std::string_view text) {
  std::string reduced;
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      reduced += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      reduced += c;
    }
  }
  return reduced;
}

HeaderRow::HeaderRow(const std::vector<std::string_view>& titles) {
  for (const std::string_view title : titles) {
    std::string reduced = ReducedTitle(title);
    if (!reduced.empty()) titles_.push_back(std::move(reduced));
  }
}

std::vector<std::string_view> HeaderRow::Matches(const FieldList& fields) const {
  std::vector<std::string_view> matches;
  size_t texts = 0;
  for (const std::string_view field : fields) {
    const std::string reduced = ReducedTitle(field);
    if (reduced.empty()) continue;
    ++texts;
    if (std::find(titles_.begin(), titles_.end(), reduced) != titles_.end()) {
      matches.push_back(field);
    }
  }
  // Half is enough: 2 matches among 4 texts stay (4 < 4 is false), among 5 they are cleared.
  // Fields that reduce to nothing count on neither side.
  if (matches.empty() || matches.size() * 2 < texts) matches.clear();
  return matches;
}

}  // namespace quorvane
