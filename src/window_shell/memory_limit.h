#pragma once
// How much memory one web process may take before the engine ends it (and
// the window brings its page back, as after any death): a quarter of the
// memory the program may use, which is the machine's, or its control
// group's where that is smaller (a container, a systemd slice), and never
// more than 3 GiB. A page that allocates without end so costs the user one
// reload, not the machine.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaro::window_shell {

inline constexpr std::uint64_t kWebProcessMemoryCap = std::uint64_t{3} << 30;

inline std::uint64_t web_process_memory_limit(std::uint64_t physical,
                                              std::optional<std::uint64_t> group_limit) {
  const std::uint64_t usable = group_limit ? std::min(physical, *group_limit) : physical;
  return std::min(usable / 4, kWebProcessMemoryCap);
}

// The files that hold the memory limits of the control groups named in
// /proc/self/cgroup: cgroup v2's memory.max, v1's memory.limit_in_bytes.
inline std::vector<std::string> control_group_limit_files(std::string_view proc_self_cgroup) {
  std::vector<std::string> files;
  while (!proc_self_cgroup.empty()) {
    const auto end = proc_self_cgroup.find('\n');
    const std::string_view line = proc_self_cgroup.substr(0, end);
    proc_self_cgroup.remove_prefix(end == std::string_view::npos ? proc_self_cgroup.size() : end + 1);
    const auto first = line.find(':');
    const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string path(line.substr(second + 1));
    if (path.empty() || path.front() != '/') continue;
    if (path == "/") path.clear();
    if (line.substr(0, first) == "0" && controllers.empty()) {
      files.push_back("/sys/fs/cgroup" + path + "/memory.max");
      files.push_back("/sys/fs/cgroup/unified" + path + "/memory.max");
    } else if (controllers == "memory" ||
               ("," + std::string(controllers) + ",").find(",memory,") != std::string::npos) {
      files.push_back("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes");
    }
  }
  return files;
}

// A limit file's contents: bytes, or nothing for "max" and anything else.
inline std::optional<std::uint64_t> read_control_group_limit(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return bytes;
}

}  // namespace lumaro::window_shell
