// Conversion between the narrow text of the process's code page and UTF-16,
// as MultiByteToWideChar and WideCharToMultiByte do with the ANSI code
// page. On Linux the narrow code page is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace cna {

namespace platform {

// False (and *out untouched) when `text` is not valid UTF-8.
bool narrowToWide(std::string_view text, std::u16string* out);

// False (and *out untouched) when `text` holds an unpaired surrogate.
bool wideToNarrow(std::u16string_view text, std::string* out);

}  // namespace platform

}  // namespace cna
