#include "app/OpenDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <cassert>

namespace quorvane {

std::optional<std::string> FileDialogChooser::Choose(QWidget* parent,
                                                     const std::string& currentName) {
  // No title: the dialog's own caption is used. The dialog never changes the working directory.
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a typed name of a missing file is accepted
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!currentName.empty()) {
    const QFileInfo current(QFile::decodeName(currentName.c_str()));
    dialog.setDirectory(current.absolutePath());
    dialog.selectFile(current.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return QFile::encodeName(QFileInfo(chosen.first()).absoluteFilePath()).toStdString();
}

OpenDialog::OpenDialog(std::unique_ptr<FileChooser> chooser) : chooser_(std::move(chooser)) {
  // Requires: chooser != nullptr.
  assert(chooser_ != nullptr);
}

bool OpenDialog::Execute(QWidget* parent) {
  std::optional<std::string> chosen = chooser_->Choose(parent, fileName_);
  if (!chosen) return false;
  fileName_ = std::move(*chosen);
  return true;
}

void OpenDialog::SetChooser(std::unique_ptr<FileChooser> chooser) {
  // Requires: chooser != nullptr.
  assert(chooser != nullptr);
  chooser_ = std::move(chooser);
}

}  // namespace quorvane
