// The directory snapshot of tests/support, under the name some tests include.
#pragma once

#include "support/DirectorySnapshot.h"
