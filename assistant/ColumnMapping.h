// Which field of the page each column of the file feeds: the assistant's form of the page's
// "Field #" boxes. A field is fed by one column at most; giving a field to a column takes it from
// the column that had it. It is the MappingBoxes that the import and the check read (a box's
// text is the number of the column that feeds its field, or empty), so the assistant runs the
// very import and check of the tools on it. Its text form is the list of `--columns` (the box
// texts in the page's box order), which is also how a mapping is saved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/reading/SplitLine.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

class ColumnMapping : public MappingBoxes {
 public:
  static constexpr int kNone = -1;

  // No column feeds any field. Requires: profile outlives this.
  explicit ColumnMapping(const ImportProfile& profile) : profile_(&profile) {}

  const ImportProfile& profile() const { return *profile_; }

  // The entry of profile().mapping that column (from 0) feeds, or kNone.
  int EntryOf(int column) const;
  // The column that feeds the entry, or kNone.
  int ColumnOf(int entry) const;
  // column feeds entry (kNone: nothing); the column that fed entry before feeds nothing now.
  void Set(int column, int entry);
  void Clear() { entries_.clear(); }

  // Each column whose title is a caption of the page or the name of the field its entry feeds
  // (compared as HeaderRow compares titles) feeds that entry; the others feed nothing.
  // fieldNames: the table's field names by ordinal (may be empty when the table is not there).
  void SetFromTitles(const FieldList& titles, const std::vector<std::string>& fieldNames);

  // The mapping as `--columns` takes it: "1,2,,4". Items past the last used box are left out.
  std::string ColumnsText() const;
  // Sets the mapping from such a list; false (mapping unchanged) when an item is not a column
  // number from 1 or there are more items than boxes.
  bool SetFromColumnsText(std::string_view text);

  std::string BoxText(std::string_view boxName) const override;

 private:
  const ImportProfile* profile_;
  std::vector<int> entries_;  // by column; shorter than the file's columns where they feed nothing
};

}  // namespace quorvane
