// International domain names on Windows: the system's IDNA conversion.
#include <windows.h>

#include <iterator>
#include <string>

#include "window_shell/idna.h"
#include "window_shell/windows_text.h"

namespace lumaro::window_shell {

// Windows converts after IDNA 2003, which maps the four deviation characters
// away (ß to "ss": another domain), where the URL Standard keeps them; such
// labels are refused rather than sent elsewhere. ACE labels ("xn--") pass
// when they decode.
std::optional<std::string> idna_to_ascii(std::string_view label) {
  std::string lower(label);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::wstring wide = to_utf16z(lower);
  if (wide.find_first_of(L"\u00DF\u03C2\u200C\u200D") != std::wstring::npos) return std::nullopt;
  wchar_t converted[256];  // longer results are refused: a DNS name is at most 255
  const int size = static_cast<int>(std::size(converted));
  if (lower.starts_with("xn--")) {
    if (IdnToUnicode(0, wide.c_str(), -1, converted, size) <= 1) return std::nullopt;
    return lower;
  }
  const int length = IdnToAscii(0, wide.c_str(), -1, converted, size);
  if (length <= 1) return std::nullopt;
  return to_utf8(std::wstring_view(converted, static_cast<std::size_t>(length - 1)));
}

}  // namespace lumaro::window_shell
