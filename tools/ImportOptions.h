// The command line of quorvane-import, read into what the run is to do. Only the arguments are
// looked at: no file is opened and no table reached here. A usage error comes back as its text
// (what the tool prints after "quorvane-import: ", before the usage text), at the first argument
// that is wrong, in the order the arguments stand, and then by the combination.
//
//   PAGE [--columns LIST] [--tab] [--replace | --update-by FIELD [--blank keep|clear]] [--once]
//        [--check] [READING] [--locale NAME] [--rejects FILE] [--as-is] FILE
//                                                               PAGE: customers or products
//   --preview [--tab] [READING] [--lines N] FILE
//   READING: [--csv] [--delimiter C] [--header] [--encoding NAME]
//   --help, -h, --version                                       at once, where they stand
// --rejects belongs to the import (--as-is is taken by --check too, and changes nothing there);
// "--columns auto" to --header (titles in --columns are mapped only with --header; the tool does
// that with the file's header, HeaderBoxes.h); --tab and another --delimiter are two delimiters;
// --update-by reads by the window's reading (not --csv, --header or --encoding).
// "--columns LIST" and "--columns=LIST", "--lines N" and "--lines=N" alike (and so for every
// option with a value); every argument after "--" is a positional one; any other argument that
// opens with '-' (but "-" alone) is unknown.
#pragma once

#include <string>
#include <vector>

#include "import/reading/SourceReading.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

struct ImportOptions {
  enum class Action { kImport, kCheck, kPreview, kHelp, kVersion, kUsageError };

  // How many lines --preview shows unless told.
  static constexpr long kPreviewLines = 10;

  Action action = Action::kUsageError;
  std::string problem;  // kUsageError: what is wrong, as given (the tool escapes it)
  const ImportProfile* profile = nullptr;  // kImport and kCheck: the page
  std::vector<std::string> columns;        // --columns' items, one per box in page order
  bool columnsAuto = false;                // "--columns auto"
  bool tab = false;
  bool replace = false;
  SourceReading reading;  // --csv, --delimiter (or --tab), --header, --encoding
  std::string locale;     // --locale: the regional settings' locale; "" for the environment's
  std::string rejects;    // --rejects FILE; "" when not given
  bool asIs = false;      // --as-is: no refusal of a wholesale misreading
  // Update by key (import/run/ImportChoices.h): --update-by FIELD, --blank keep|clear, --once.
  std::string updateBy;
  bool clearBlanks = false;
  bool once = false;
  long previewLines = kPreviewLines;
  std::string file;
  std::string database;  // "" for the table files of the current directory
};

// The options of args, the arguments after the program's name with --database already taken
// out of them (DatabaseOption.h); database is the database that chose.
ImportOptions ReadImportOptions(const std::vector<std::string>& args, std::string database);

// The items of a --columns list, cut at every comma: "1,,3" is "1", "" and "3"; "" is one empty
// item.
std::vector<std::string> SplitColumns(const std::string& list);

}  // namespace quorvane
