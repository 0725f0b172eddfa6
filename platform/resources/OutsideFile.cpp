/*
 * Opens a path without blocking, refuses anything but a regular file, and reads at most the
 * caller's limit plus one byte. OpenFile holds the descriptor for the length of one call and
 * records why it cannot be used. checkOutsideFile keeps only that refusal. readOutsideFile reads
 * in 64 KiB chunks until end of file.
 */
#include "platform/resources/OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {

// An open descriptor of a regular file, or why there is none.
class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& path) {
        // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            const int error = errno;
            // Only ENOENT counts as missing; any other open error, such as EACCES, is unreadable
            // and carries the system's text.
            refusal_ = error == ENOENT
                           ? FileRefusal{FileRefusal::Kind::missing, "it is missing"}
                           : FileRefusal{FileRefusal::Kind::unreadable, std::strerror(error)};
            return;
        }
        struct stat info {};
        // The type is checked on the opened descriptor, not on the path, so it is the type of the
        // file that is actually read.
        if (::fstat(fd_, &info) != 0) {
            refusal_ = FileRefusal{FileRefusal::Kind::unreadable, std::strerror(errno)};
        } else if (!S_ISREG(info.st_mode)) {
            refusal_ = FileRefusal{FileRefusal::Kind::notRegular, "it is not a regular file"};
        }
    }
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    const std::optional<FileRefusal>& refusal() const { return refusal_; }

private:
    int fd_ = -1;
    std::optional<FileRefusal> refusal_;
};

}  // namespace

std::optional<FileRefusal> checkOutsideFile(const std::filesystem::path& path) {
    return OpenFile(path).refusal();
}

Expected<std::string, FileRefusal> readOutsideFile(const std::filesystem::path& path,
                                                   std::size_t maxBytes) {
    const OpenFile file(path);
    if (file.refusal()) return Unexpected(*file.refusal());
    std::string bytes;
    char buffer[65536];
    while (true) {
        // Never asks for more than one byte past the limit. With maxBytes 10 and 4 bytes held,
        // wanted is 11 - 4 = 7, so a file that is too large is detected without reading all of it.
        const std::size_t wanted = std::min(sizeof buffer, maxBytes + 1 - bytes.size());
        const ssize_t n = ::read(file.fd(), buffer, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return Unexpected(FileRefusal{FileRefusal::Kind::unreadable, std::strerror(errno)});
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes)
            return Unexpected(
                FileRefusal{FileRefusal::Kind::tooLarge,
                            "it is larger than " + std::to_string(maxBytes) + " bytes"});
    }
}

}  // namespace quill
