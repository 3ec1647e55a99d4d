// The whole-file helpers of tests/support, under the name some tests include.
#pragma once

#include "support/FileBytes.h"
