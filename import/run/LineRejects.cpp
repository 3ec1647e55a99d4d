#include "import/run/LineRejects.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "import/reading/VisibleText.h"
#include "import/run/ErrorText.h"
#include "platform/Exceptions.h"
#include "platform/IoErrors.h"

namespace quorvane {

namespace {

std::FILE* Make(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) RaiseIoError(errno, path);
  return file;
}

// Flushes and syncs file, then closes it; the first failure's code, or 0.
int CloseSynced(std::FILE* file) {
  int code = 0;
  if (std::fflush(file) != 0) code = errno;
  if (code == 0 && ::fsync(fileno(file)) != 0) code = errno;
  if (std::fclose(file) != 0 && code == 0) code = errno;
  return code;
}

}  // namespace

bool LineRejects::SameFile(const std::string& a, const std::string& b) {
  struct stat one;
  struct stat two;
  return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &two) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

LineRejects::LineRejects(std::string path) : path_(std::move(path)) {
  lines_ = Make(path_);
  try {
    why_ = Make(whyPath());
  } catch (...) {
    std::fclose(lines_);
    lines_ = nullptr;
    throw;
  }
}

LineRejects::~LineRejects() {
  // Left open only by a failed import, whose failure is the one to report.
  if (lines_ != nullptr) std::fclose(lines_);
  if (why_ != nullptr) std::fclose(why_);
}

void LineRejects::Write(std::FILE* file, const std::string& name, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) RaiseIoError(errno, name);
}

void LineRejects::WriteHeader(std::string_view headerLine) { Write(lines_, path_, headerLine); }

void LineRejects::Add(std::string_view line, std::string_view lineEnd, int64_t lineNumber,
                      int column, std::string_view field, std::string_view message) {
  Write(lines_, path_, line);
  // The last line of a file may end without a line end; a line after it in FILE needs one.
  Write(lines_, path_, lineEnd.empty() ? std::string_view("\r\n") : lineEnd);
  std::string why = "line " + std::to_string(lineNumber);
  if (column > 0) why += ", column " + std::to_string(column);
  if (!field.empty()) why += " (" + std::string(field) + ")";
  why += ": " + VisibleText(ErrorText(std::string(message))) + "\n";
  Write(why_, whyPath(), why);
  // Handed to the system at once (rejected lines are few), so that a run that dies on the way
  // leaves the lines it rejected beside the records it stored.
  if (std::fflush(lines_) != 0) RaiseIoError(errno, path_);
  if (std::fflush(why_) != 0) RaiseIoError(errno, whyPath());
  ++count_;
}

void LineRejects::Finish() {
  std::FILE* lines = lines_;
  std::FILE* why = why_;
  lines_ = nullptr;
  why_ = nullptr;
  const int linesCode = lines != nullptr ? CloseSynced(lines) : 0;
  const int whyCode = why != nullptr ? CloseSynced(why) : 0;
  if (linesCode != 0) RaiseIoError(linesCode, path_);
  if (whyCode != 0) RaiseIoError(whyCode, whyPath());
}

}  // namespace quorvane
