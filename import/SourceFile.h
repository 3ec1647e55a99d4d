// The source file as the readers open and read it: only a plain file, read-only, under a shared
// advisory lock, read in blocks from its first byte. Both readings (SourceReader.h for the
// window's line rules, CsvLineReader.h for the spreadsheet reading) open and read through these,
// so that both refuse the same sources with the same messages.
//
// Every failure raises EInOutError with the message of its system error code ("File not found",
// "Invalid filename", "Too many open files", "File access denied", "I/O error %d"). A pipe, FIFO,
// device or socket is refused before it is opened (so a writer waiting at a FIFO stays waiting and
// no byte of it is taken) with ESPIPE: "I/O error 29: the source is a pipe, not a file, ...": an
// import reads its source twice from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane {

// Opens the existing plain file at path for reading at its first byte and takes a shared lock on
// it; gives the descriptor, which the caller closes.
int OpenSourceFile(const std::string& path);

// Reads up to size bytes at the descriptor's position into buffer; gives how many (0 at the end
// of the file).
size_t ReadSourceBlock(int fd, char* buffer, size_t size);

// Moves the descriptor to the file's byte offset, for a reader that goes back to a line start it
// noted (LineReader::Seek).
void SeekSourceFile(int fd, int64_t offset);

// Closes the descriptor; raises the I/O error of a close that fails (on Linux the descriptor is
// released even when close reports EINTR, and nothing read is lost then).
void CloseSourceFile(int fd);

}  // namespace quorvane
