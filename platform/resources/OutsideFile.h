#pragma once
// Reading a file that something outside the program may have put there (a cache, a stored
// setting, a copy in the resource folder): opened without blocking, so that a FIFO, a device or
// a socket in its place never holds the program up, and refused unless it is a regular file.
// Only up to the reader's limit and one byte more is read: a larger file is refused unread.
//
// Free of Qt.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Expected.h"

namespace quill {

struct FileRefusal {
    enum class Kind { missing, notRegular, tooLarge, unreadable };
    Kind kind;
    std::string reason;  // "it is missing", "it is not a regular file", "it is larger than N
                         // bytes", the system's text
};

// The file's bytes, or why they were not read.
Expected<std::string, FileRefusal> readOutsideFile(const std::filesystem::path& path,
                                                   std::size_t maxBytes);

// Whether the file could be read, without reading it: none for a regular file that opens.
std::optional<FileRefusal> checkOutsideFile(const std::filesystem::path& path);

}  // namespace quill
