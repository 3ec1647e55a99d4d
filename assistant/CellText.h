// How the grid shows a value of the file: as the encoding chosen reads its bytes, with the
// escapes of `--preview` (VisibleText.h) for control bytes, invisible characters and bytes the
// encoding does not read, cut to a number of characters with "..." after it. Shown only: the
// import turns the texts into the tables' set by TextEncoder.h, and the check says what it
// refuses.
#pragma once

#include <QString>
#include <cstddef>
#include <string_view>

#include "import/SourceReading.h"

namespace quorvane {

QString CellText(std::string_view value, TextEncoding encoding, size_t characters);

}  // namespace quorvane
