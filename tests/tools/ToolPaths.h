// The paths of the build's tools, for the tests that run them as processes (the test build names
// them; the defaults are where the build puts them).
#pragma once

#ifndef QUORVANE_TABLE_TOOL
#define QUORVANE_TABLE_TOOL QUORVANE_BINARY_DIR "/tools/quorvane-table"
#endif
#ifndef QUORVANE_IMPORT_TOOL
#define QUORVANE_IMPORT_TOOL QUORVANE_BINARY_DIR "/tools/quorvane-import"
#endif
