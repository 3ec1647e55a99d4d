// The tools run as processes (tests/support/ToolProcess.h), under the name some tests include.
#pragma once

#include "support/ToolProcess.h"
