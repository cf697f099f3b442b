#pragma once
// Text for Windows calls: UTF-16 from the program's UTF-8, and back.
#include <objbase.h>

#include <memory>
#include <string>
#include <string_view>

namespace lumaro::window_shell {

// The result ends with one NUL. Invalid UTF-8, and NUL inside the text,
// become U+FFFD, so nothing is cut short.
std::wstring to_utf16z(std::string_view utf8);

std::string to_utf8(std::wstring_view utf16);

struct CoTaskMemDeleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};
// A text that Windows allocated for the caller (a version, a folder path).
using CoTaskText = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

}  // namespace lumaro::window_shell
