// The one import behind both Import buttons and the terminal importer: turns every line of the
// selected source file into one new record of the profile's table, in file order, resetting the
// table files first in replace mode. Every failure is raised where it happens; records posted
// before it stay (and are committed), nothing is undone.
#pragma once

#include "import/ImportContext.h"
#include "import/ImportProfile.h"

namespace quorvane {

void ImportRun(const ImportProfile& profile, bool commaChosen, bool appendChosen,
               ImportContext& context);

}  // namespace quorvane
