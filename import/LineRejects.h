// Where an import that goes on past refused lines keeps them: FILE gets each rejected line
// exactly as it stood in the source (its bytes and its line end), so that FILE, once fixed, can be
// imported with the same options; FILE.why gets one line for each:
//   line 7, column 3 (CITY): 'x' is not a valid integer value
// (the source's line number, the column and field where it was refused, the message with the
// error display's period rule, escaped as VisibleText.h does). With a header row, FILE begins with
// the same header. Both files are made afresh (an earlier FILE is replaced) when the import
// begins, written to the system as each line is rejected, and flushed to disk by Finish.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvane {

class LineRejects {
 public:
  // Requires: path is not the source file (SameFile). Makes FILE and FILE.why; raises
  // EInOutError naming the file that cannot be made.
  explicit LineRejects(std::string path);
  ~LineRejects();
  LineRejects(const LineRejects&) = delete;
  LineRejects& operator=(const LineRejects&) = delete;

  // Writes the header line (with its line end) first in FILE.
  void WriteHeader(std::string_view headerLine);
  // Keeps one rejected line. column 0: the line has no column at fault; field "" when none.
  void Add(std::string_view line, std::string_view lineEnd, int64_t lineNumber, int column,
           std::string_view field, std::string_view message);
  // Flushes both files to disk and closes them; raises EInOutError when that fails.
  void Finish();

  int64_t count() const { return count_; }
  const std::string& path() const { return path_; }
  std::string whyPath() const { return path_ + ".why"; }

  // True when both paths name the same existing file.
  static bool SameFile(const std::string& a, const std::string& b);

 private:
  void Write(std::FILE* file, const std::string& name, std::string_view bytes);

  std::string path_;
  std::FILE* lines_ = nullptr;
  std::FILE* why_ = nullptr;
  int64_t count_ = 0;
};

}  // namespace quorvane
