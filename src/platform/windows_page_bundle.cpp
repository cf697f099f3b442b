// Serving the page bundle on Windows. The bundle's files are Brotli streams,
// and Debian builds no Brotli for MinGW; only the web-engine backend asks for
// them, and this build has none. So every request answers 404, and no file
// is read out of it, until a Windows build machine brings both (README,
// "Windows build").
#include "page_bundle.h"

namespace lumaro {

window_shell::SchemeResponse serve_bundle_request(const PageBundle&, const PolicySettings&, std::string_view,
                                                  std::string_view, std::string_view) {
  return {404, {}, {}};
}

std::optional<std::string> bundle_file(const PageBundle&, std::string_view) { return std::nullopt; }

}  // namespace lumaro
