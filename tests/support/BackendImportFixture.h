// ImportFixture (a temporary working directory and a stand-in for the window's context) with its
// tables on either backend (BackendPlace.h): the connection works on the place's tables, and
// Records reads them back the same way wherever they are kept. Each test makes the tables it
// needs with place_->Create.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "import/ImportTestFixture.h"
#include "support/BackendPlace.h"
#include "support/RecordText.h"

namespace quorvane::testing {

class BackendImportFixture : public ImportFixture {
 protected:
  using Rows = std::vector<std::vector<std::string>>;

  // Where this test's tables are.
  virtual Backend backend() const = 0;

  void SetUp() override {
    ImportFixture::SetUp();
    place_ = std::make_unique<BackendPlace>(backend(), dir_.string());
    connection_.SetDatabase(place_->database());
  }
  void TearDown() override {
    table_.SetActive(false);
    connection_.Disconnect();
    place_.reset();
    ImportFixture::TearDown();
  }

  // Every record of a table, each field as text (RecordText.h: "<null>" for an empty one).
  Rows Records(const std::string& table) const {
    std::string why;
    const auto records = place_->ReadAs(table, &ValueText, &why);
    EXPECT_TRUE(records.has_value()) << why;
    return records.value_or(Rows{});
  }

  std::unique_ptr<BackendPlace> place_;
};

// The same, with the backend as the test's parameter.
class BackendImportTest : public BackendImportFixture,
                          public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};

}  // namespace quorvane::testing
