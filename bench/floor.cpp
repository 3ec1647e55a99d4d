// quorvane-bench-floor: the bar the importer is measured against. A plain program that puts the
// lines of a generated customer or product list into a blank table of ours (copied from the
// demo templates) as fast as SQLite allows, giving the same records and the same keys as
// quorvane-import: the whole file read at once, one transaction per file, journal and syncs
// off, 100-row prepared INSERTs with the values bound where they lie, and the keys sorted in
// memory and inserted in key order after the records. It has one thread, so SQLite is set up
// for one (no mutex on any call or allocation, no memory statistics).
//
//   quorvane-bench-floor customers|products FILE TABLE
//
// TABLE is the blank table file (customer.adt or product.adt); its index file lies beside it.
// It knows only what bench/ generates (quorvane-bench-generate): comma-delimited lines ending
// in CR LF, no quotes, every value fitting its field. It has none of the importer's promises:
// a kill leaves a damaged table, and its memory grows with the file.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRowsPerInsert = 100;

[[noreturn]] void Fail(const std::string& what, sqlite3* db = nullptr) {
  std::fprintf(stderr, "quorvane-bench-floor: %s%s%s\n", what.c_str(), db ? ": " : "",
               db ? sqlite3_errmsg(db) : "");
  std::exit(1);
}

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql, db);
}

// How a list column becomes a stored value.
enum class Kind { kText, kInteger, kReal };

struct Column {
  int field;  // the table's field ordinal
  Kind kind;
};

struct Constant {
  int field;
  Kind kind;
  const char* text;
};

struct Layout {
  std::vector<Column> columns;  // in list order
  std::vector<Constant> constants;
};

// The pages' mappings: the customer list's 13 columns are the 13 fields in order; the product
// list's 7 columns go to category, description, barcode, quantity, cost, price and vendor, and
// every product record gets a reorder level of 0, taxable true and "IMPORT" as its source.
Layout LayoutOf(std::string_view page) {
  Layout layout;
  if (page == "customers") {
    for (int i = 0; i < 13; ++i) layout.columns.push_back({i, Kind::kText});
  } else if (page == "products") {
    layout.columns = {{0, Kind::kText}, {1, Kind::kText}, {9, Kind::kText}, {2, Kind::kInteger},
                      {4, Kind::kReal}, {5, Kind::kReal}, {7, Kind::kText}};
    layout.constants = {
        {3, Kind::kReal, "0"}, {8, Kind::kInteger, "1"}, {10, Kind::kText, "IMPORT"}};
  } else {
    Fail("the page is customers or products");
  }
  return layout;
}

std::string ReadWhole(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(std::string("cannot open ") + path);
  struct stat info {};
  ::fstat(fd, &info);
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail(std::string("cannot read ") + path);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return bytes;
}

// A value of a record: text bytes in the file, or a number.
struct Cell {
  std::string_view text;  // empty: NULL (an empty field)
  Kind kind = Kind::kText;
  int64_t integer = 0;
  double real = 0;
};

// A number with two decimals as the table keeps it: the nearest double to the decimal rounded
// half away from zero at the second decimal.
double TwoDecimals(std::string_view text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return std::round(value * 100) / 100;
}

Cell CellOf(std::string_view text, Kind kind) {
  Cell cell;
  cell.kind = kind;
  cell.text = text;
  if (text.empty()) return cell;
  if (kind == Kind::kInteger) std::from_chars(text.data(), text.data() + text.size(), cell.integer);
  if (kind == Kind::kReal) cell.real = TwoDecimals(text);
  return cell;
}

int Bind(sqlite3_stmt* insert, int parameter, const Cell& cell) {
  if (cell.text.empty()) return sqlite3_bind_null(insert, parameter);
  switch (cell.kind) {
    case Kind::kInteger:
      return sqlite3_bind_int64(insert, parameter, cell.integer);
    case Kind::kReal:
      return sqlite3_bind_double(insert, parameter, cell.real);
    case Kind::kText:
      break;
  }
  return sqlite3_bind_text(insert, parameter, cell.text.data(), static_cast<int>(cell.text.size()),
                           SQLITE_STATIC);
}

std::string Parameters(int rows, int perRow) {
  std::string row = "(?";
  for (int i = 1; i < perRow; ++i) row += ",?";
  row += ")";
  std::string all = row;
  for (int i = 1; i < rows; ++i) all += "," + row;
  return all;
}

sqlite3* OpenFast(const std::string& path) {
  static const bool setUp = [] {
    return sqlite3_config(SQLITE_CONFIG_SINGLETHREAD) == SQLITE_OK &&
           sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  }();
  if (!setUp) Fail("cannot set SQLite up for one thread");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    Fail("cannot open " + path, db);
  }
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536");
  return db;
}

std::string IndexPathOf(const std::string& table) {
  const size_t dot = table.rfind('.');
  return (dot == std::string::npos ? table : table.substr(0, dot)) + ".adi";
}

struct Key {
  std::string_view bytes;  // empty: an empty field
  int64_t record;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quorvane-bench-floor customers|products FILE TABLE\n");
    return 2;
  }
  const Layout layout = LayoutOf(argv[1]);
  const std::string tablePath = argv[3];
  const std::string indexPath = IndexPathOf(tablePath);
  const std::string file = ReadWhole(argv[2]);

  sqlite3* db = OpenFast(tablePath);
  sqlite3* idx = OpenFast(indexPath);

  // The table's field names, and the field its one index tag keys.
  std::vector<std::string> names;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM fields ORDER BY ordinal", -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  int64_t tag = 0;
  int keyField = -1;
  sqlite3_prepare_v2(idx, "SELECT tag, field FROM tags", -1, &stmt, nullptr);
  if (sqlite3_step(stmt) != SQLITE_ROW) Fail("the index has no tag", idx);
  tag = sqlite3_column_int64(stmt, 0);
  const std::string keyName = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
  sqlite3_finalize(stmt);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == keyName) keyField = static_cast<int>(i);
  }
  if (keyField < 0) Fail("the tag's field is not in the table");

  // The fields that get a value, in the order of the INSERT's columns.
  std::vector<int> fields;
  for (const Column& column : layout.columns) fields.push_back(column.field);
  for (const Constant& constant : layout.constants) fields.push_back(constant.field);
  const int perRow = static_cast<int>(fields.size());
  std::string columns;
  for (int field : fields) columns += (columns.empty() ? "\"" : ", \"") + names[field] + "\"";
  const std::string insertSql = "INSERT INTO records (" + columns + ") VALUES ";
  sqlite3_stmt* insertMany = nullptr;
  sqlite3_stmt* insertOne = nullptr;
  if (sqlite3_prepare_v2(db, (insertSql + Parameters(kRowsPerInsert, perRow)).c_str(), -1,
                         &insertMany, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, (insertSql + Parameters(1, perRow)).c_str(), -1, &insertOne,
                         nullptr) != SQLITE_OK) {
    Fail("cannot prepare the insert", db);
  }
  std::vector<Cell> constants;
  for (const Constant& constant : layout.constants) {
    constants.push_back(CellOf(constant.text, constant.kind));
  }
  // Where the key's value is among a row's cells.
  int keyCell = -1;
  for (int i = 0; i < perRow; ++i) {
    if (fields[static_cast<size_t>(i)] == keyField) keyCell = i;
  }

  Exec(db, "BEGIN");
  std::vector<Cell> rows;  // up to kRowsPerInsert rows of perRow cells
  rows.reserve(static_cast<size_t>(kRowsPerInsert * perRow));
  std::vector<Key> keys;
  int64_t record = 0;
  const auto flush = [&] {
    const int count = static_cast<int>(rows.size()) / perRow;
    for (int first = 0; first < count;) {
      const bool many = count - first >= kRowsPerInsert;
      sqlite3_stmt* insert = many ? insertMany : insertOne;
      const int n = many ? kRowsPerInsert : 1;
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < perRow; ++c) {
          Bind(insert, r * perRow + c + 1, rows[static_cast<size_t>((first + r) * perRow + c)]);
        }
      }
      if (sqlite3_step(insert) != SQLITE_DONE) Fail("cannot insert records", db);
      sqlite3_reset(insert);
      first += n;
    }
    rows.clear();
  };
  size_t at = 0;
  while (at < file.size()) {
    size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size();
    std::string_view line(file.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t column = 0;
    size_t start = 0;
    for (;;) {
      const size_t comma = line.find(',', start);
      const std::string_view text = line.substr(
          start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      if (column < layout.columns.size()) rows.push_back(CellOf(text, layout.columns[column].kind));
      ++column;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    for (; column < layout.columns.size(); ++column) rows.push_back(Cell{});
    for (const Cell& constant : constants) rows.push_back(constant);
    ++record;
    keys.push_back(
        {rows[rows.size() - static_cast<size_t>(perRow) + static_cast<size_t>(keyCell)].text,
         record});
    if (rows.size() == static_cast<size_t>(kRowsPerInsert * perRow)) flush();
  }
  flush();
  Exec(db, "COMMIT");

  // The keys in the index's order: empty fields first, then the texts byte by byte; equal
  // values by record.
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.bytes.empty() != b.bytes.empty()) return a.bytes.empty();
    const int order = a.bytes.compare(b.bytes);
    return order != 0 ? order < 0 : a.record < b.record;
  });
  Exec(idx, "BEGIN");
  const std::string orderedSql = "INSERT INTO ordered (tag, present, \"key\", record) VALUES ";
  sqlite3_stmt* keysMany = nullptr;
  sqlite3_stmt* keysOne = nullptr;
  if (sqlite3_prepare_v2(idx, (orderedSql + Parameters(kRowsPerInsert, 4)).c_str(), -1, &keysMany,
                         nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(idx, (orderedSql + Parameters(1, 4)).c_str(), -1, &keysOne, nullptr) !=
          SQLITE_OK) {
    Fail("cannot prepare the key insert", idx);
  }
  for (size_t first = 0; first < keys.size();) {
    const bool many = keys.size() - first >= kRowsPerInsert;
    sqlite3_stmt* insert = many ? keysMany : keysOne;
    const size_t n = many ? kRowsPerInsert : 1;
    for (size_t r = 0; r < n; ++r) {
      const Key& key = keys[first + r];
      const int p = static_cast<int>(r) * 4 + 1;
      sqlite3_bind_int64(insert, p, tag);
      sqlite3_bind_int(insert, p + 1, key.bytes.empty() ? 0 : 1);
      if (key.bytes.empty()) {
        sqlite3_bind_int(insert, p + 2, 0);
      } else {
        sqlite3_bind_text(insert, p + 2, key.bytes.data(), static_cast<int>(key.bytes.size()),
                          SQLITE_STATIC);
      }
      sqlite3_bind_int64(insert, p + 3, key.record);
    }
    if (sqlite3_step(insert) != SQLITE_DONE) Fail("cannot insert keys", idx);
    sqlite3_reset(insert);
    first += n;
  }
  Exec(idx, "UPDATE merged SET upto = " + std::to_string(record) +
                ", verify = 0 WHERE tag = " + std::to_string(tag));
  Exec(idx, "COMMIT");
  for (sqlite3_stmt* s : {insertMany, insertOne, keysMany, keysOne}) sqlite3_finalize(s);
  if (sqlite3_close(db) != SQLITE_OK || sqlite3_close(idx) != SQLITE_OK) Fail("cannot close");
  std::printf("%lld records\n", static_cast<long long>(record));
  return 0;
}
