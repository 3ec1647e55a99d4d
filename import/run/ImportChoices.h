// What an import is asked to do beyond the page's boxes, the delimiter and append or replace:
// update by key (the import's third mode), what a blank cell does there, whether a file imported
// before is refused, and how the run was asked for, for its entry in the table's history. The
// window asks for none of it (ImportContext's choices stay null); the terminal importer and the
// assistant give their own.
#pragma once

#include <string>

namespace quorvane {

struct ImportChoices {
  // The field whose value finds the record a line updates ("" for append or replace mode): a
  // line whose key matches one record sets that record's fields the boxes feed; a line whose key
  // matches none becomes a new record as in append mode.
  std::string updateBy;
  // In update mode, a blank cell sets its field empty (true) or keeps the stored value (false).
  bool clearBlanks = false;
  // Refuse, writing nothing, a file the table's history holds a completed import of (the same
  // size and content hash); otherwise that is a warning.
  bool once = false;
  // The options as the user gave them, for the history ("tab, columns 1,2,,4").
  std::string optionsText;
};

}  // namespace quorvane
