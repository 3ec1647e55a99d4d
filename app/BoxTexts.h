// The texts of the "Field #" boxes Edit1, Edit2, ... as an import reads them, taken when Import is
// pressed (the window takes no input while the import runs, so they cannot change meanwhile).
// Looking a box up by name costs no widget access, which matters at one look-up per box and line.
#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>
#include <vector>

#include "import/run/ImportContext.h"

namespace quorvane {

class BoxTexts : public MappingBoxes {
 public:
  // Requires: every entry of boxes is a box; boxes[i] is "Edit<i+1>".
  explicit BoxTexts(const std::vector<QLineEdit*>& boxes);

  // The text of the box of that name; a name that is no box gives an empty text.
  std::string BoxText(std::string_view boxName) const override;

 private:
  std::vector<std::string> texts_;  // texts_[i]: "Edit<i+1>"
};

}  // namespace quorvane
