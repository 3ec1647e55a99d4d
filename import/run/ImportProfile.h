// What tells the two imports apart: the target table's base name, the "Field #" boxes with the
// field ordinal each feeds (in processing order), and the constant texts every record receives.
#pragma once

#include <string_view>
#include <vector>

namespace quorvane {

struct MappingEntry {
  std::string_view box;      // "Edit1" .. "Edit20"
  std::string_view caption;  // the field label beside the box
  int ordinal;               // field ordinal it feeds
};

struct ConstantEntry {
  int ordinal;
  std::string_view text;
};

struct ImportProfile {
  std::string_view tableBaseName;  // "customer" or "product"
  std::vector<MappingEntry> mapping;
  std::vector<ConstantEntry> constants;
};

extern const ImportProfile CustomerProfile;
extern const ImportProfile ProductProfile;

// The pages in the window's order, the customers' first: their boxes are the window's, Edit1 ..
// Edit20 in this order.
inline constexpr const ImportProfile* kPageProfiles[] = {&CustomerProfile, &ProductProfile};

}  // namespace quorvane
