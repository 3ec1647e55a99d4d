#include "platform/IoErrors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/Exceptions.h"

namespace quorvane {

namespace {

// The folder that should hold the file named by path: everything before the last "/" of the path
// without its trailing slashes; "." for a bare name, "/" for a name directly under the root.
std::string FolderOf(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string IoErrorMessage(int errorCode, const std::string& path) {
  switch (errorCode) {
    case ENOENT:
      if (path.empty() || IsFolder(FolderOf(path))) return "File not found";
      return "Invalid filename";
    case ENOTDIR:
    case ENAMETOOLONG:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
    case EISDIR:
      return "File access denied";
    default:
      return Format("I/O error %d", errorCode);
  }
}

void RaiseIoError(int errorCode, const std::string& path) {
  throw EInOutError(IoErrorMessage(errorCode, path), errorCode);
}

}  // namespace quorvane
