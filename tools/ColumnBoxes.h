// The "Field #" boxes of a page as quorvane-import fills them from --columns: the list's items
// in the page's box order, the boxes past the end of the list empty, as a page whose boxes were
// typed into and left empty. A box name that is not the page's reads as empty too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

class ColumnBoxes : public MappingBoxes {
 public:
  // Requires: columns.size() <= profile.mapping.size(); profile outlives this.
  ColumnBoxes(const ImportProfile& profile, const std::vector<std::string>& columns);

  // Read for every box of every record: a short list searched in page order, no allocation.
  std::string BoxText(std::string_view boxName) const override;

 private:
  struct Box {
    std::string_view name;
    std::string text;
  };
  std::vector<Box> boxes_;
};

}  // namespace quorvane
