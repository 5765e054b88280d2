/*
 * Loads a regular file into memory in one pass, checking its type and size on the open descriptor
 * before allocating, and leaves the content empty on each failure.
 */
#include "platform/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hostio/unique_fd.h"

namespace cna {

namespace platform {

ImageFileRead readImageFile(const std::string& path, size_t limit, std::vector<uint8_t>* content, uint64_t* size) {
    content->clear();
    *size = 0;
    // Non-blocking, so that opening a pipe does not wait for a writer.
    hostio::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return ImageFileRead::CannotOpen;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return ImageFileRead::CannotOpen;
    if (!S_ISREG(info.st_mode)) return ImageFileRead::NotRegular;
    *size = static_cast<uint64_t>(info.st_size);
    // Checked before the resize, so an oversized file costs no memory; `size` still tells the
    // caller how big it is.
    if (*size > limit) return ImageFileRead::TooLarge;
    content->resize(static_cast<size_t>(*size));
    size_t done = 0;
    while (done < content->size()) {
        ssize_t n = ::read(fd.get(), content->data() + done, content->size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file shrank after fstat. Bytes added after fstat are not read.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done != content->size()) {
        content->clear();
        return ImageFileRead::ShortRead;
    }
    return ImageFileRead::Ok;
}

}  // namespace platform

}  // namespace cna
