// Fuzz target: a real table and its index (one field of every kind, two index tags, a few
// records), changed by SQL of another program and by bytes written over either file, then read
// as our programs read a table: the read-only schema reader (the importer's --check), open,
// count, every record (dump), check, an append and close, open again, and at last an open and a
// posted record through the components, as the window and the importer do.
// Properties:
//  - every step ends with a Status (the components: one of our exceptions), never a crash or a
//    sanitizer report; a refusal says why;
//  - a table that the reader accepts has the fields that open finds, and one that opens passes
//    its check or says why;
//  - a table that opens and passes its check takes a record, closes, opens again and passes its
//    check again, with one more record.
//  - an input that changes nothing opens and passes its check.
//
// Input: three parts separated by NUL bytes: SQL run on the table file, SQL run on the index
// file (each through a connection of its own, errors ignored; PRAGMA writable_schema allowed,
// nothing attached, bounded in time and size), then patches of four bytes each: bit 0 of the
// first picks the file (0 the table, 1 the index), the rest of the first and the next two give
// the offset (taken modulo the file's size), the fourth is the byte written there.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/SchemaParser.h"
#include "platform/Exceptions.h"
#include "tablefiles/SchemaReader.h"
#include "tablefiles/TableFile.h"

namespace {

using quorvane::fuzz::Fail;
using quorvane::fuzz::Require;
using namespace quorvane::engine;
using namespace quorvane::tablefiles;

using quorvane::fuzz::kEveryKindSchema;
constexpr int kTemplateRecords = 5;
// SQL of the input may run this many virtual machine steps, and make values this large.
constexpr int kSqlSteps = 200000;
constexpr int kSqlLength = 1 << 20;

// A record that a field of each kind takes: the field's own length bounds texts and bytes.
std::vector<Value> RecordFor(const std::vector<FieldDef>& fields, int n) {
  std::vector<Value> record;
  for (const FieldDef& field : fields) {
    const auto fit = [&](std::string text) {
      return field.length > 0 ? text.substr(0, static_cast<size_t>(field.length)) : text;
    };
    switch (FormOf(field.type)) {
      case ValueForm::kFlag:
        record.emplace_back(int64_t{n % 2});
        break;
      case ValueForm::kFixedPoint:
        record.emplace_back(int64_t{0});
        break;
      case ValueForm::kReal:
        record.emplace_back(1.5 * n);
        break;
      case ValueForm::kInteger32:
      case ValueForm::kInteger16:
        record.emplace_back(int64_t{n});
        break;
      case ValueForm::kDate:
        record.emplace_back(std::string("2024-02-29"));
        break;
      case ValueForm::kTime:
        record.emplace_back(std::string("10:11:12.000"));
        break;
      case ValueForm::kTimestamp:
        record.emplace_back(std::string("2024-02-29 10:11:12.000"));
        break;
      case ValueForm::kSizedText:
      case ValueForm::kText:
        record.emplace_back(fit("text " + std::to_string(n)));
        break;
      case ValueForm::kBytes:
      case ValueForm::kSizedBytes:
        record.emplace_back(Bytes{fit(std::string("b\0y", 3) + std::to_string(n))});
        break;
      case ValueForm::kRecordNumber:
        record.emplace_back(std::monostate{});
        break;
    }
  }
  return record;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Template {
  std::string table;
  std::string index;
};

// The table as our engine makes and fills it, settled (no log beside it), as bytes.
const Template& MadeTable(const quorvane::fuzz::ScratchDir& dir) {
  static const Template made = [&] {
    const std::string path = dir / "template.adt";
    TableSchema schema;
    Require(ParseSchema(kEveryKindSchema, &schema).ok(), "the every-kind schema");
    Require(TableFile::Create(path, schema).ok(), "the every-kind table");
    std::unique_ptr<TableFile> table;
    Require(TableFile::Open(path, &table).ok(), "the every-kind table does not open");
    for (int n = 1; n <= kTemplateRecords; ++n) {
      const Status appended = table->Append(RecordFor(table->schema().fields, n));
      Require(appended.ok(), "the template takes no record: " + appended.text());
    }
    Require(table->Close().ok(), "the template does not close");
    Require(TableFile::Settle(path).ok(), "the template does not settle");
    Template bytes{ReadAll(path), ReadAll(IndexPathFor(path))};
    quorvane::fuzz::RemoveWithCompanions(path);
    quorvane::fuzz::RemoveWithCompanions(IndexPathFor(path));
    return bytes;
  }();
  return made;
}

// Nothing the input's SQL does may reach beyond the file: no other file attached (VACUUM INTO
// attaches its target too), no pragma that names a directory.
int Authorize(void*, int action, const char* first, const char*, const char*, const char*) {
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
  if (action == SQLITE_PRAGMA && first != nullptr &&
      (sqlite3_stricmp(first, "temp_store_directory") == 0 ||
       sqlite3_stricmp(first, "data_store_directory") == 0)) {
    return SQLITE_DENY;
  }
  return SQLITE_OK;
}

int CountSteps(void* steps) { return ++*static_cast<int*>(steps) > kSqlSteps / 1000 ? 1 : 0; }

// Runs the input's SQL on the file as another program would; its failures are part of the game.
void RunForeignSql(const std::string& path, const std::string& sql) {
  if (sql.empty()) return;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kSqlLength);
    sqlite3_set_authorizer(db, Authorize, nullptr);
    int steps = 0;
    sqlite3_progress_handler(db, 1000, CountSteps, &steps);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}

void Patch(const std::string& path, size_t offset, char byte) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekg(0, std::ios::end);
  const auto size = static_cast<size_t>(file.tellg());
  if (size == 0) return;
  file.seekp(static_cast<std::streamoff>(offset % size));
  file.put(byte);
}

bool SameFields(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].length != b[i].length ||
        a[i].decimals != b[i].decimals) {
      return false;
    }
  }
  return true;
}

// Opens, counts, reads, checks; on a passed check appends and closes. Returns whether the table
// opened and passed its check, *count its records then.
bool Exercise(const std::string& path, bool append, int64_t* count) {
  std::unique_ptr<TableFile> table;
  const Status opened = TableFile::Open(path, &table);
  if (!opened.ok()) {
    Require(!opened.text().empty() && table == nullptr, "a refused open without a reason");
    return false;
  }
  const Status counted = table->RecordCount(count);
  Require(counted.ok() || !counted.text().empty(), "a failed count without a reason");
  const Status read = table->ForEachRecord([&](const std::vector<Value>& record) {
    Require(record.size() == table->schema().fields.size(), "a record of another width");
    return true;
  });
  Require(read.ok() || !read.text().empty(), "a failed read without a reason");
  const Status checked = table->Check();
  Require(checked.ok() || !checked.text().empty(), "a failed check without a reason");
  bool sound = checked.ok() && counted.ok() && read.ok();
  if (sound && append) {
    const Status appended = table->Append(RecordFor(table->schema().fields, 99));
    Require(appended.ok(), "a sound table refuses a record: " + appended.text());
  }
  const Status closed = table->Close();
  Require(closed.ok() || !closed.text().empty(), "a failed close without a reason");
  if (sound && append && !closed.ok()) {
    // The one refusal a sound table may give: its counter reached the highest record number.
    Require(closed.text().find("is full)") != std::string::npos,
            "a sound table does not take a record: " + closed.text());
    sound = false;
  }
  return sound;
}

// Opens the table as the window and the importer do, through the components, and posts a
// record of the text "1" in every field: what fails must be one of our exceptions, with a text.
void ThroughComponents(const std::string& directory) {
  quorvane::TAdsConnection connection;
  quorvane::TAdsTable table;
  connection.SetConnectPath(directory);
  table.SetAdsConnection(&connection);
  table.SetTableName("customer.adt");
  const auto attempt = [](const auto& action) {
    try {
      action();
    } catch (const quorvane::Exception& error) {
      Require(std::strlen(error.what()) > 0, "an exception without a text");
      return false;
    }
    return true;
  };
  if (!attempt([&] { table.Open(); })) return;
  table.Append();
  for (int i = 0; i < table.FieldCount(); ++i) {
    attempt([&] { table.Fields(i).SetAsText("1"); });
  }
  attempt([&] { table.Post(); });
  attempt([&] { table.Close(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quorvane::fuzz::ScratchDir dir;
  const Template& made = MadeTable(dir);
  const std::string path = dir / "customer.adt";
  const std::string indexPath = IndexPathFor(path);
  quorvane::fuzz::RemoveWithCompanions(path);
  quorvane::fuzz::RemoveWithCompanions(indexPath);
  quorvane::fuzz::WriteBytes(path, made.table);
  quorvane::fuzz::WriteBytes(indexPath, made.index);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  const std::string_view tableSql = input.substr(0, first);
  std::string_view rest = first == std::string_view::npos ? "" : input.substr(first + 1);
  const size_t second = rest.find('\0');
  const std::string_view indexSql = rest.substr(0, second);
  const std::string_view patches =
      second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
  RunForeignSql(path, std::string(tableSql));
  RunForeignSql(indexPath, std::string(indexSql));
  for (size_t at = 0; at + 4 <= patches.size(); at += 4) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(patches[at + i]); };
    const size_t offset = (size_t{byte(0)} >> 1) << 16 | size_t{byte(1)} << 8 | byte(2);
    Patch((byte(0) & 1) != 0 ? indexPath : path, offset, static_cast<char>(byte(3)));
  }
  const bool unchanged = tableSql.empty() && indexSql.empty() && patches.size() < 4;

  TableSchema read;
  const Status reader = ReadTableSchema(path, &read);
  Require(reader.ok() || !reader.text().empty(), "a refused read without a reason");

  int64_t before = -1;
  if (reader.ok()) {
    std::unique_ptr<TableFile> table;
    if (TableFile::Open(path, &table).ok()) {
      Require(SameFields(read.fields, table->schema().fields),
              "the reader and open find other fields");
      (void)table->Close();
    }
  }
  const bool sound = Exercise(path, true, &before);
  if (unchanged) Require(sound, "the table as made fails");
  if (sound) {
    int64_t after = -1;
    Require(Exercise(path, false, &after), "a sound table after an append fails");
    Require(after == before + 1, "the appended record is not there");
  }
  ThroughComponents(dir.path());
  return 0;
}
