// The checks of quorvane-import --check that need the table's history or records, beside
// CheckImport (ImportCheck.h): the warning of a file imported before, and the plan of an update
// by key (UpdateByKey.h), which says per line what the update would do. Both open the table
// shared, as an import does, and write nothing to it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "import/reading/SourceReading.h"
#include "import/run/ImportChoices.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"
#include "import/run/UpdateByKey.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

// The warning's text when the table's history holds a completed import of a file of the same
// size and content hash as sourceFile (the file is read once for its hash). Raises the source's
// I/O errors and the table error when the table cannot be opened.
std::optional<std::string> SameFileWarning(const ImportProfile& profile,
                                           const std::string& sourceFile,
                                           const std::string& database);

// Plans the update of the page's table from sourceFile read as `reading` says, as the append
// reads it (UpdateByKey::Plan), calling planned per line. Raises as the import would before its
// first line, and at a line a field refuses.
UpdatePlanCounts CheckUpdate(const ImportProfile& profile, const SourceReading& reading,
                             const std::string& sourceFile, const MappingBoxes& boxes,
                             const RegionalSettings& settings, const ImportChoices& choices,
                             const std::string& database,
                             const std::function<void(const PlannedLine&)>& planned);

}  // namespace quorvane
