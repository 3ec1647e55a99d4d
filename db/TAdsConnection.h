// The connection to the data directory, as a local server. Connecting an already connected
// connection does nothing; disconnecting first closes every table bound to it. A failed
// connect raises EADSDatabaseError with the engine's text alone; a failed disconnect AdsError.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

class TAdsTable;

class TAdsConnection {
 public:
  explicit TAdsConnection(std::string name = "AdsConnection1");
  ~TAdsConnection();  // closes bound tables, dropping pending records
  TAdsConnection(const TAdsConnection&) = delete;
  TAdsConnection& operator=(const TAdsConnection&) = delete;

  const std::string& Name() const { return name_; }

  // The data directory; "./" is the working directory. Changed only while disconnected.
  const std::string& ConnectPath() const { return connectPath_; }
  void SetConnectPath(const std::string& path);

  bool IsConnected() const { return connected_; }
  void SetIsConnected(bool connected);  // Connect() or Disconnect()
  void Connect();
  void Disconnect();

  // The path of a table file named relative to the data directory.
  std::string PathOf(const std::string& tableName) const;

 private:
  friend class TAdsTable;
  void Bind(TAdsTable* table);
  void Unbind(TAdsTable* table);

  std::string name_;
  std::string connectPath_ = "./";
  bool connected_ = false;
  std::vector<TAdsTable*> tables_;
};

}  // namespace quorvane
