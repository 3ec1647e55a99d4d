// The window's open-file dialog, OpenDialog1: remembers its file name (empty at first) and, when
// executed, lets the user pick a file with that name filled in. Only a confirmed choice changes
// the file name; a cancelled or failed dialog leaves it as it was. The dialog lists every file
// (no filter), has no title of its own, accepts a typed name of a file that does not exist, and
// leaves the working directory as it was.
//
// What actually asks the user is a FileChooser, so tests can script the answers instead of
// showing a modal dialog.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

namespace quorvane {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Asks for a file, with currentName (bytes of a path, may be empty) filled in. The full path of
  // the confirmed file, or nothing when the user cancelled or the dialog failed.
  virtual std::optional<std::string> Choose(QWidget* parent, const std::string& currentName) = 0;
};

// The system's open-file dialog, shown modally over parent.
class FileDialogChooser : public FileChooser {
 public:
  std::optional<std::string> Choose(QWidget* parent, const std::string& currentName) override;
};

class OpenDialog {
 public:
  // Requires: chooser != nullptr.
  explicit OpenDialog(std::unique_ptr<FileChooser> chooser);

  // Shows the dialog; true when the user confirmed a file, which is then FileName().
  bool Execute(QWidget* parent);

  const std::string& FileName() const { return fileName_; }

  // Requires: chooser != nullptr.
  void SetChooser(std::unique_ptr<FileChooser> chooser);

 private:
  std::unique_ptr<FileChooser> chooser_;
  std::string fileName_;
};

}  // namespace quorvane
