// The one import behind both Import buttons and the terminal importer: turns every line of the
// selected source file into one new record of the profile's table, in file order, resetting the
// table files first in replace mode. Every failure is raised where it happens; records posted
// before it stay (and are committed), nothing is undone.
#pragma once

#include "import/reading/SourceReading.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

class LineRejects;

// The window's reading: lines by SourceReader's rules, cut at the comma or the tab.
void ImportRun(const ImportProfile& profile, bool commaChosen, bool appendChosen,
               ImportContext& context);

// The same import by any reading (SourceReading.h): its line rules, delimiter, header row and
// encoding; the window's reading reads through context.state.Reader. state.lineNumber is the
// physical line where the line being imported begins. With rejects, a line that the encoding or
// the field rules refuse is kept there (LineRejects.h; its pending record dropped) and the import
// goes on with the next one; without, the first such line stops the import as always. rejects
// is not finished here: the caller does that.
void ImportRun(const ImportProfile& profile, const SourceReading& reading, bool appendChosen,
               ImportContext& context, LineRejects* rejects = nullptr);

}  // namespace quorvane
