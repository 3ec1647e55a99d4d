// Fuzz target: any bytes as the schema text of quorvane-table create. Properties: the parser
// never crashes and either refuses the text with a Status that says why or gives a schema; a
// parsed schema is either refused by TableFile::Create with a Status or made into a table that
// opens with exactly the parsed fields and tags, holds no records and passes its check.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/SchemaParser.h"
#include "engine/SchemaRules.h"
#include "tablefiles/TableFile.h"

namespace {

using quorvane::fuzz::Require;
using namespace quorvane::engine;
using namespace quorvane::tablefiles;

const quorvane::fuzz::ScratchDir& Scratch() {
  static const quorvane::fuzz::ScratchDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TableSchema schema;
  const Status parsed = ParseSchema(text, &schema);
  if (!parsed.ok()) {
    Require(!parsed.text().empty(), "a refused schema without a reason");
    return 0;
  }
  const std::string tablePath = Scratch() / "fuzzed.adt";
  const std::string indexPath = IndexPathFor(tablePath);
  quorvane::fuzz::RemoveWithCompanions(tablePath);
  quorvane::fuzz::RemoveWithCompanions(indexPath);
  const Status created = TableFile::Create(tablePath, schema);
  if (!created.ok()) {
    Require(!created.text().empty(), "a refused create without a reason");
    Require(::access(tablePath.c_str(), F_OK) != 0 && ::access(indexPath.c_str(), F_OK) != 0,
            "a refused create left a file behind: " + created.text());
    return 0;
  }
  std::unique_ptr<TableFile> table;
  const Status opened = TableFile::Open(tablePath, &table);
  Require(opened.ok(), "a created table does not open: " + opened.text());
  const TableSchema& stored = table->schema();
  Require(stored.fields.size() == schema.fields.size(), "the table has another field count");
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    const FieldDef& want = schema.fields[i];
    const FieldDef& got = stored.fields[i];
    Require(got.name == want.name && got.type == want.type && got.length == want.length &&
                got.decimals == want.decimals,
            "field " + std::to_string(i) + " is stored otherwise than parsed");
  }
  Require(stored.tags.size() == schema.tags.size(), "the index has another tag count");
  for (size_t i = 0; i < schema.tags.size(); ++i) {
    Require(stored.tags[i].name == schema.tags[i].name &&
                SameName(stored.tags[i].field, schema.tags[i].field),
            "tag " + std::to_string(i) + " is stored otherwise than parsed");
  }
  int64_t count = -1;
  const Status counted = table->RecordCount(&count);
  Require(counted.ok() && count == 0, "a new table is not empty");
  const Status checked = table->Check();
  Require(checked.ok(), "a new table fails its check: " + checked.text());
  Require(table->Close().ok(), "a new table does not close");
  table.reset();
  quorvane::fuzz::RemoveWithCompanions(tablePath);
  quorvane::fuzz::RemoveWithCompanions(indexPath);
  return 0;
}
