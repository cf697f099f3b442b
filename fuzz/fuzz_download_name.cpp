// Any file name a server may suggest for a download: the name the save
// dialog proposes is a plain, visible base name of at most 255 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "window_shell/download_name.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view name) {
  std::fprintf(stderr, "fuzz_download_name: %s: \"%.*s\"\n", what, static_cast<int>(name.size()),
               name.data());
  std::abort();
}

// The same name again when it is cut down a second time.
void check(const std::string& name) {
  if (name.empty() || name.size() > 255) fail("empty or longer than 255 bytes", name);
  if (name.front() == '.' || name.front() == ' ' || name.back() == '.' || name.back() == ' ') {
    fail("a leading or trailing dot or space", name);
  }
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') fail("a separator or control character", name);
  }
  if (lumaro::window_shell::safe_download_name(name) != name) fail("not cut down for good", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(lumaro::window_shell::safe_download_name(
      std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
