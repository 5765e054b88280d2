// Reading a firmware image file whole, as raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cna {

namespace platform {

enum class ImageFileRead {
    Ok,
    CannotOpen,  // missing, not readable
    NotRegular,  // a directory, a device, a pipe
    TooLarge,    // bigger than the caller's limit
    ShortRead,   // fewer bytes came than the file's size
};

// The whole content of the regular file at `path`, at most `limit` bytes;
// `size` gets the file's size once it is known. A pipe or device is never
// waited on.
ImageFileRead readImageFile(const std::string& path, size_t limit, std::vector<uint8_t>* content, uint64_t* size);

}  // namespace platform

}  // namespace cna
