#include "db/TAdsConnection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "db/DatabaseErrors.h"
#include "db/TAdsTable.h"

namespace quorvane {

TAdsConnection::TAdsConnection(std::string name) : name_(std::move(name)) {}

TAdsConnection::~TAdsConnection() {
  for (TAdsTable* table : tables_) {
    table->Release();
    table->connection_ = nullptr;
  }
}

void TAdsConnection::SetConnectPath(const std::string& path) {
  if (connected_) {
    throw EDatabaseError(name_ + ": Cannot change the connect path of an open connection");
  }
  connectPath_ = path;
}

void TAdsConnection::SetIsConnected(bool connected) {
  if (connected) {
    Connect();
  } else {
    Disconnect();
  }
}

void TAdsConnection::Connect() {
  if (connected_) return;
  // The local server reaches the data directory itself; connecting means that it is there.
  struct stat info {};
  if (::stat(connectPath_.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      throw EADSDatabaseError("Data directory not found: " + connectPath_);
    }
    throw EADSDatabaseError("Cannot reach data directory " + connectPath_ + ": " +
                            std::strerror(error));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw EADSDatabaseError("Data directory is not a directory: " + connectPath_);
  }
  connected_ = true;
}

void TAdsConnection::Disconnect() {
  if (!connected_) return;
  // Every bound table is closed first, as Close does; a failure there leaves us connected.
  for (TAdsTable* table : tables_) table->Close();
  connected_ = false;
}

std::string TAdsConnection::PathOf(const std::string& tableName) const {
  if (connectPath_.empty()) return tableName;
  if (connectPath_.back() == '/') return connectPath_ + tableName;
  return connectPath_ + "/" + tableName;
}

void TAdsConnection::Bind(TAdsTable* table) {
  if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) tables_.push_back(table);
}

void TAdsConnection::Unbind(TAdsTable* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

}  // namespace quorvane
