#include "window_shell/download_name.h"

#include <optional>
#include <utility>

namespace lumaro::window_shell {
namespace {

constexpr std::size_t kMaxNameBytes = 255;  // the usual file-name limit

// One UTF-8 sequence at the front of `text`: its code point and length, or
// nothing when it is not UTF-8 (overlong forms and surrogates included).
std::optional<std::pair<char32_t, std::size_t>> next_code_point(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return std::pair{char32_t(lead), std::size_t{1}};
  std::size_t length;
  char32_t point;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, point = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return std::nullopt;
    point = (point << 6) | (byte(i) & 0x3f);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
    return std::nullopt;
  }
  return std::pair{point, length};
}

// Characters that hide or reorder what the user reads: "exe.txt" shown for
// "txt.exe" by a right-to-left override, say.
bool is_unsafe(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  while (!suggested.empty()) {
    const auto next = next_code_point(suggested);
    if (!next) {
      suggested.remove_prefix(1);  // not UTF-8
      continue;
    }
    const auto [point, length] = *next;
    if (point == '/' || point == '\\') {
      name.clear();  // only the last path element counts
    } else if (!is_unsafe(point)) {
      name.append(suggested.substr(0, length));
    }
    suggested.remove_prefix(length);
  }
  if (name.size() > kMaxNameBytes) {
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    name.erase(cut);
  }
  // After the cut, which may leave a dot or a space at the end.
  const auto first = name.find_first_not_of(". ");
  name.erase(0, first == std::string::npos ? name.size() : first);
  const auto last = name.find_last_not_of(". ");
  name.erase(last == std::string::npos ? 0 : last + 1);
  return name.empty() ? std::string(kDefaultDownloadName) : name;
}

}  // namespace lumaro::window_shell
