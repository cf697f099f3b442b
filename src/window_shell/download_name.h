#pragma once
// The file name a save dialog proposes for a download: the server's name cut
// down to a plain base name, since the server is the remote site's.
#include <string>
#include <string_view>

namespace lumaro::window_shell {

inline constexpr std::string_view kDefaultDownloadName = "download";

// No folders, no leading dot (a hidden file, or ".." itself), no control or
// text-direction characters, at most 255 bytes; "download" when nothing is left.
// `suggested` is UTF-8; invalid sequences are dropped.
std::string safe_download_name(std::string_view suggested);

}  // namespace lumaro::window_shell
