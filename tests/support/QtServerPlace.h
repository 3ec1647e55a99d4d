// What the Qt tests of a front end (the window, the assistant) on the test server share: the test
// program's own server (PostgresServer.h), started for one test class; for each test a fresh
// temporary working directory and a schema of its own on the server (ServerSchema.h) that holds
// the customers' working table and blank template; tables made and read there, with a failure
// reported to Qt Test at once; the names the working directory holds. Header only, for the Qt
// test programs: the support library links no Qt.
#pragma once

#include <QStringList>
#include <QTest>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Status.h"
#include "engine/Value.h"
#include "support/BackendPlace.h"
#include "support/EveryRecord.h"
#include "support/PostgresServer.h"
#include "support/ServerSchema.h"
#include "support/WorkingDirectory.h"

namespace quorvane::testing {

class QtServerPlace {
 public:
  using Rows = std::vector<std::vector<std::string>>;

  // For initTestCase: starts the server. False, the test case failed with the server's words,
  // when it cannot start.
  bool StartServer() {
    try {
      server_ = std::make_unique<PostgresServer>();
    } catch (const std::runtime_error& error) {
      QTest::qFail(error.what(), __FILE__, __LINE__);
      return false;
    }
    return true;
  }
  // For cleanupTestCase.
  void StopServer() { server_.reset(); }

  // For init: a fresh working directory, entered, and the schema <prefix><number of the test>
  // with customer.adt and bcustomer.adt made from the customer layout. False when a table could
  // not be made (the test failed).
  bool Enter(const std::string& prefix) {
    dir_ = std::make_unique<TempWorkingDirectory>();
    static int tests = 0;
    schema_ = std::make_unique<ServerSchema>(*server_, prefix + std::to_string(++tests));
    for (const char* table : {"customer.adt", "bcustomer.adt"}) {
      if (!Create(table)) return false;
    }
    return true;
  }
  // For cleanup: the schema goes with its tables, the working directory with its files.
  void Leave() {
    schema_.reset();
    dir_.reset();
  }

  const ServerSchema& schema() const { return *schema_; }
  const std::string& directory() const { return dir_->path(); }

  // Makes the table (a table file set's name) in the test's schema from the customer layout.
  bool Create(const std::string& table) {
    const engine::Status status = schema_->Create(QUORVANE_SOURCE_DIR, table, "customer");
    if (!status.ok()) QTest::qFail(status.text().c_str(), __FILE__, __LINE__);
    return status.ok();
  }

  // Every record of a table of the schema, each field as its text ("" for an empty field).
  Rows Read(const std::string& table) {
    ValueRecords records;
    const engine::Status status = schema_->Read(table, &records);
    if (!status.ok()) QTest::qFail(status.text().c_str(), __FILE__, __LINE__);
    Rows rows;
    for (const auto& record : records) {
      std::vector<std::string>& row = rows.emplace_back();
      for (const engine::Value& value : record) row.push_back(TextOf(value));
    }
    return rows;
  }

  // The names in the working directory, sorted.
  QStringList Names() const {
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path())) {
      names.append(QString::fromStdString(entry.path().filename().string()));
    }
    names.sort();
    return names;
  }

 private:
  std::unique_ptr<PostgresServer> server_;
  std::unique_ptr<TempWorkingDirectory> dir_;
  std::unique_ptr<ServerSchema> schema_;
};

}  // namespace quorvane::testing
