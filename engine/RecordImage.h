// A record's values as one byte string and back, for what the history keeps of an updated
// record (its values before and after), so that an undo can put the old ones back and tell a
// record changed since. Format: per value one tag byte (0 empty, 1 integer, 2 real, 3 text,
// 4 bytes), then 8 bytes little-endian for an integer or a real, a 4-byte little-endian length
// and the bytes for a text or bytes.
#pragma once

#include <string>
#include <vector>

#include "engine/Value.h"

namespace quorvane::engine {

std::string EncodeRecord(const std::vector<Value>& values);
// False when the bytes are not a record image of `count` values.
bool DecodeRecord(const std::string& image, size_t count, std::vector<Value>* values);

}  // namespace quorvane::engine
