// The held child process of tests/support, under the name some tests include.
#pragma once

#include "support/ChildProcess.h"
