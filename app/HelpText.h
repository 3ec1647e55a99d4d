// The help text shown on the Products page: read whole from a file of the working directory and
// prepared for the memo.
//
// ReadHelpFile opens the file for reading while others may read but not write it (a shared
// advisory lock, taken without waiting), and returns its bytes up to the first zero byte, if the
// file holds one. It raises quorvane::Exception "Cannot open file <name>" when the file is
// missing, is a directory (or anything but a plain file), cannot be read, or another program holds
// it under an exclusive lock; and "Text exceeds memo capacity" when the text is longer than
// kMemoCapacity bytes (it never reads more than that much more).
//
// MemoText makes every line-break form of the bytes (CR LF, a lone CR, a lone LF) one line break
// of the memo and shows the other bytes as DisplayText does.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// Far above any real help text, low enough that a wrong file cannot exhaust memory.
inline constexpr size_t kMemoCapacity = 8 * 1024 * 1024;

std::string ReadHelpFile(const std::string& fileName);

QString MemoText(std::string_view bytes);

}  // namespace quorvane
