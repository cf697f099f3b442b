// Any text a page may pass as `url`: parsing never crashes or hangs, and a
// parsed address, written out and parsed again, is written out the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "window_shell/url.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_url: %s: \"%.*s\"\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto url = lumaro::window_shell::parse_url(input);
  if (!url) {
    if (url.error().empty()) fail("a failure without a description", input);
    return 0;
  }
  const std::string href = url->href();
  const auto again = lumaro::window_shell::parse_url(href);
  if (!again) fail(("its href does not parse (" + again.error() + ")").c_str(), href);
  if (again->href() != href) fail("its href changes when parsed again", href);
  if (again->origin() != url->origin()) fail("its origin changes when parsed again", href);
  return 0;
}
