// The texts that a filled record holds cut to their field's size: a text or bytes field given a
// text longer than the field keeps only its first bytes, without a message (a text field, for a
// UTF-8 text, may keep fewer so that no character is split). Found from the record as filled,
// so what is reported is what would be stored. A text of blanks only, which a text field holds
// empty whatever its length, is not reported.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "db/RecordFields.h"
#include "engine/FieldDef.h"
#include "import/reading/SplitLine.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

struct CutValue {
  FillPlace place;  // the entry whose text was cut (a mapping with its column, or a constant)
  std::string_view fieldName;  // the field it went to
  size_t from = 0;             // the text's size in bytes
  size_t to = 0;               // the size stored
  std::string_view stored;     // what the field holds; valid until the record changes
  bool utf8 = false;           // the text was valid UTF-8
};

// The entries of a profile that feed a field that cuts (text and bytes kinds), found once for a
// run, so that a line costs one size comparison per such entry.
class CutValues {
 public:
  // Requires: columns was made from profile; fields is the layout the record is made from.
  CutValues(const ImportProfile& profile, const MappingColumns& columns,
            const std::vector<engine::FieldDef>& fields);

  // Calls cut for every entry whose text the record holds cut, in entry order.
  // Requires: FillRecord succeeded on record with this profile and columns and these fields.
  void Find(const FieldList& fields, RecordFields& record,
            const std::function<void(const CutValue&)>& cut) const;

 private:
  struct Watched {
    FillPlace place;
    int ordinal = 0;
    size_t size = 0;
  };
  std::vector<Watched> watched_;
};

}  // namespace quorvane
