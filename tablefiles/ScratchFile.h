// The unnamed temporary files the key sorter keeps its runs in and the key matcher its matches:
// made in a folder beside the index file, so that nothing is left behind by a killed process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Status.h"

namespace quorvane::tablefiles {

// Opens an unnamed file in `directory` (on a file system without them, a named one removed at
// once, named after `prefix`); the failure says "<what> <directory>" and why.
// Requires: fd != nullptr.
engine::Status OpenScratchFile(const std::string& directory, const std::string& prefix,
                               const std::string& what, int* fd);
// Writes all of data at offset; false (errno set) when the system refuses.
bool WriteAllAt(int fd, const char* data, size_t size, int64_t offset);

}  // namespace quorvane::tablefiles
