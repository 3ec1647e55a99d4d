// The temporary directory, working directory and whole-file helpers of tests/support, under the
// name some tests include.
#pragma once

#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/WorkingDirectory.h"
