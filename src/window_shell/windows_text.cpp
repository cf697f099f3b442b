/*
 * Converts text between UTF-8 and UTF-16 in two calls: the first, given no buffer, returns the
 * size, and the second fills a string of that size.
 */
#include "window_shell/windows_text.h"

#include <windows.h>

namespace lumaro::window_shell {

std::wstring to_utf16z(std::string_view utf8) {
  std::wstring text;
  if (!utf8.empty()) {
    // Without MB_ERR_INVALID_CHARS every invalid sequence becomes U+FFFD.
    const int length = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    text.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), units);
  }
  // This runs before the terminator is added, so the last unit is the sole NUL: "a", NUL, "b"
  // becomes "a", U+FFFD, "b", NUL.
  for (wchar_t& unit : text) {
    if (unit == L'\0') unit = L'\uFFFD';
  }
  text.push_back(L'\0');
  return text;
}

std::string to_utf8(std::wstring_view utf16) {
  // The system call treats a length of zero as an error, so empty text returns early.
  if (utf16.empty()) return {};
  const int length = static_cast<int>(utf16.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace lumaro::window_shell
