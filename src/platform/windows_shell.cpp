// The window shell's other Windows pieces: the user's folders, international
// domain names, and the web-engine backend, which this build does not have.
#include <windows.h>
#include <shlobj.h>

#include <iterator>
#include <memory>
#include <string>

#include "platform/windows_text.h"
#include "window_shell/engine.h"
#include "window_shell/event_loop.h"
#include "window_shell/idna.h"

namespace lumaro::window_shell {
namespace {

std::string local_app_data() {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  const platform::CoTaskText owned(path);
  return SUCCEEDED(result) ? platform::to_utf8(owned.get()) : std::string();
}

}  // namespace

// WebView2 keeps its cache inside the profile folder, so both live in the
// known folder for local application data.
std::string user_data_folder() { return local_app_data(); }
std::string user_cache_folder() { return local_app_data(); }

std::string user_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  return length > 1 ? platform::to_utf8(std::wstring_view(name, static_cast<std::size_t>(length - 1))) : "";
}

// Windows converts after IDNA 2003, which maps the four deviation characters
// away (ß to "ss": another domain), where the URL Standard keeps them; such
// labels are refused rather than sent elsewhere. ACE labels ("xn--") pass
// when they decode.
std::optional<std::string> idna_to_ascii(std::string_view label) {
  std::string lower(label);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::wstring wide = platform::to_utf16z(lower);
  if (wide.find_first_of(L"\u00DF\u03C2\u200C\u200D") != std::wstring::npos) return std::nullopt;
  wchar_t converted[256];  // longer results are refused: a DNS name is at most 255
  const int size = static_cast<int>(std::size(converted));
  if (lower.starts_with("xn--")) {
    if (IdnToUnicode(0, wide.c_str(), -1, converted, size) <= 1) return std::nullopt;
    return lower;
  }
  const int length = IdnToAscii(0, wide.c_str(), -1, converted, size);
  if (length <= 1) return std::nullopt;
  return platform::to_utf8(std::wstring_view(converted, static_cast<std::size_t>(length - 1)));
}

// The WebView2 backend needs the WebView2 SDK, which cannot be had on the
// machines that build this: running stops here, before any loop exists.
Outcome<std::unique_ptr<Engine>> open_engine() {
  return Outcome<std::unique_ptr<Engine>>::failure("no WebView2 backend in this build");
}

}  // namespace lumaro::window_shell
