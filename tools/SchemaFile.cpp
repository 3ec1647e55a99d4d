/*
 * Reads a whole file into memory and hands its text to the schema parser, putting the path into
 * every refusal and keeping the parser's status code.
 */
#include "tools/SchemaFile.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/SchemaParser.h"

namespace quorvane {

using engine::Status;
using engine::StatusCode;

Status LoadSchemaFile(const std::string& path, engine::TableSchema* schema) {
  assert(schema != nullptr);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Status::Error(StatusCode::kNotFound,
                         "cannot read schema file: " + path + " (" + std::strerror(errno) + ")");
  }
  std::ostringstream text;
  // An empty file makes this set failbit on text, not on in, so the parser gets an empty text.
  text << in.rdbuf();
  if (in.bad()) return Status::Error(StatusCode::kIoError, "cannot read schema file: " + path);
  if (Status status = engine::ParseSchema(text.str(), schema); !status.ok()) {
    return Status::Error(status.code(), "schema file " + path + ": " + status.text());
  }
  return Status::Ok();
}

}  // namespace quorvane
