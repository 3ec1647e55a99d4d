// A module of the programs' own: a shared object beside them that a program loads only when it
// needs what the module holds, so that a program that does not need it starts without loading
// it and the libraries it brings.
//
// A module lies at `fromBin` (a path relative to the folder of the running program, where the
// install puts it, in the build tree as in an installed one); a program of the build tree that
// lies elsewhere (a test) takes `inBuild`, the module's path in the build. The module exports a
// function of no arguments named `entry`, which gives what the module holds.
#pragma once

#include <string>

namespace quorvane {

struct LoadedModule {
  void* entry = nullptr;  // the entry function, nullptr when the module cannot be loaded
  std::string path;       // where the module was looked for
  std::string why;        // why it cannot be loaded, when it cannot
};

// Loads the module (never unloaded: what it makes runs its code until the program ends) and
// finds its entry.
LoadedModule LoadModule(const char* fromBin, const char* inBuild, const char* entry);

}  // namespace quorvane
