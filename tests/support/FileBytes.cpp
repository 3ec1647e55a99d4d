/*
 * Moves whole files between disk and strings in binary mode, so bytes pass unchanged.
 */
#include "support/FileBytes.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::testing {
namespace {

std::string Rest(std::ifstream& in) {
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing here brings a failed write out while it can still be thrown; the stream's destructor
  // would close the file without reporting it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? Rest(in) : "<missing>";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Rest(in);
}

}  // namespace quorvane::testing
