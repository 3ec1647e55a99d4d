// The I/O error of a failed file operation: the user's message for a system error code (errno),
// and the EInOutError that carries it. The messages are the program's fixed texts: "File not
// found", "Invalid filename", "Too many open files", "File access denied", or "I/O error %d" with
// the code; they name neither the file nor the line.
//
// How codes map:
//  - ENOENT: "File not found" when the folder that should hold the file exists, "Invalid
//    filename" when a folder of the path does not; ENOTDIR (a folder of the path is a file) and
//    ENAMETOOLONG are "Invalid filename" too. An empty path is "File not found": it names no
//    file in the working directory, which exists.
//  - EMFILE, ENFILE: "Too many open files".
//  - EACCES, EPERM, EISDIR (the path names a folder): "File access denied".
//  - Any other code, for instance EWOULDBLOCK when another program holds the file under an
//    exclusive lock: "I/O error %d" with the code.
#pragma once

#include <string>

namespace quorvane {

// The message for errorCode from an operation on path (the path only decides between "File not
// found" and "Invalid filename").
std::string IoErrorMessage(int errorCode, const std::string& path);

// Raises EInOutError with IoErrorMessage(errorCode, path), carrying errorCode.
[[noreturn]] void RaiseIoError(int errorCode, const std::string& path);

}  // namespace quorvane
