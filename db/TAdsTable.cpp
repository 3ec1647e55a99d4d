#include "db/TAdsTable.h"

#include <cstdio>
#include <utility>

#include "db/DatabaseErrors.h"
#include "db/FieldFactory.h"
#include "db/TAdsConnection.h"
#include "platform/Exceptions.h"

namespace quorvane {

TAdsTable::TAdsTable(std::string name) : name_(std::move(name)) {}

TAdsTable::~TAdsTable() {
  Release();
  if (connection_ != nullptr) connection_->Unbind(this);
}

void TAdsTable::SetAdsConnection(TAdsConnection* connection) {
  if (Active()) RaiseTableError(name_, kOpenDatasetText);
  if (connection_ == connection) return;
  if (connection_ != nullptr) connection_->Unbind(this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->Bind(this);
}

void TAdsTable::SetTableName(const std::string& tableName) {
  if (Active()) RaiseTableError(name_, kOpenDatasetText);
  tableName_ = tableName;
}

bool TAdsTable::Active() const { return file_ != nullptr; }

void TAdsTable::SetActive(bool active) {
  if (active) {
    Open();
  } else {
    Close();
  }
}

engine::Table& TAdsTable::Engine() {
  RequireActive();
  return *file_;
}

void TAdsTable::RaiseIfFailed(const engine::Status& status) const {
  if (!status.ok()) RaiseTableError(name_, EngineText(status));
}

void TAdsTable::RequireActive() const {
  if (!Active()) RaiseTableError(name_, "Cannot perform this operation on a closed dataset");
}

void TAdsTable::Open() {
  if (Active()) return;
  if (connection_ == nullptr) RaiseTableError(name_, "Missing AdsConnection property");
  if (tableName_.empty()) RaiseTableError(name_, "Missing TableName property");
  if (!connection_->IsConnected()) connection_->Connect();

  std::unique_ptr<engine::Table> file;
  const engine::Status status = connection_->Source().Open(tableName_, &file);
  if (!status.ok()) RaiseTableError(name_, EngineText(status));

  // Nothing was written through this handle, so if the layout is refused its destructor has
  // nothing to commit.
  std::vector<std::unique_ptr<TField>> fields = MakeFields(file->schema().fields, name_);
  // The record's slots are made once here and never move until the table closes.
  record_.assign(fields.size(), engine::Value());
  for (size_t i = 0; i < fields.size(); ++i) fields[i]->BindTable(this, &record_[i]);
  fields_ = std::move(fields);
  file_ = std::move(file);
  closedWaiting_ = 0;
  closedUnknown_ = 0;
  pending_ = false;
}

void TAdsTable::DropPending() {
  pending_ = false;
  for (auto& field : fields_) field->ResetForAppend();
}

void TAdsTable::SettlePending() {
  if (!pending_) return;
  for (const auto& field : fields_) {
    if (field->Assigned()) {
      Post();
      return;
    }
  }
  DropPending();
}

void TAdsTable::GotoTop() {
  RequireActive();
  SettlePending();
  // Records are read in record order only, so the first record is where every read starts.
}

void TAdsTable::Append() {
  RequireActive();
  SettlePending();
  DropPending();  // every field empty, none assigned
  pending_ = true;
}

void TAdsTable::Cancel() {
  if (pending_) DropPending();
}

void TAdsTable::Post() {
  RequireActive();
  if (!pending_) return;
  // A field not set since Append reads as empty; its slot may still hold an earlier value.
  for (auto& field : fields_) field->EmptyStaleSlot();
  // The table file copies what it keeps and leaves the record as given, so a refused Post
  // leaves every field as it was.
  const engine::Status status = file_->Append(record_);
  if (!status.ok()) RaiseTableError(name_, EngineText(status));
  pending_ = false;
  for (auto& field : fields_) field->assigned_ = false;
}

void TAdsTable::Commit() {
  if (!Active()) return;
  const engine::Status status = file_->Commit();
  if (!status.ok()) RaiseTableError(name_, EngineText(status));
}

void TAdsTable::NotStored(int64_t* waiting, int64_t* unknown) const {
  *waiting = closedWaiting_;
  *unknown = closedUnknown_;
  if (Active()) file_->NotStored(waiting, unknown);
}

void TAdsTable::Close() { End(/*finish=*/false); }

void TAdsTable::Finish() { End(/*finish=*/true); }

void TAdsTable::End(bool finish) {
  if (!Active()) return;
  DropPending();
  const engine::Status status = finish ? file_->Finish() : file_->Close();
  file_->NotStored(&closedWaiting_, &closedUnknown_);
  file_.reset();
  fields_.clear();
  record_.clear();
  if (!status.ok()) RaiseTableError(name_, EngineText(status));
}

void TAdsTable::Release() noexcept {
  if (!Active()) return;
  pending_ = false;
  const engine::Status status = file_->Close();
  file_.reset();
  fields_.clear();
  record_.clear();
  if (!status.ok()) {
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), status.text().c_str());
  }
}

}  // namespace quorvane
