#include "window_shell/webkit/memory.h"

#include <unistd.h>

#include <optional>
#include <string>

#include "window_shell/memory_limit.h"

namespace lumaro::window_shell::webkit {
namespace {

// The engine looks at a process's memory every so often: a page that
// allocates fast gets that much past the limit before it is ended.
constexpr double kPollSeconds = 1.0;

std::optional<std::string> file_text(const std::string& path) {
  g_autofree char* text = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return std::nullopt;
  return std::string(text);
}

std::optional<std::uint64_t> control_group_limit() {
  std::optional<std::uint64_t> smallest;
  const auto groups = file_text("/proc/self/cgroup");
  if (!groups) return smallest;
  for (const std::string& file : control_group_limit_files(*groups)) {
    const auto text = file_text(file);
    const auto limit = text ? read_control_group_limit(*text) : std::nullopt;
    if (limit && (!smallest || *limit < *smallest)) smallest = limit;
  }
  return smallest;
}

}  // namespace

MemoryPressureSettings web_process_memory_settings() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  const std::uint64_t physical =
      pages > 0 && page_size > 0 ? std::uint64_t(pages) * std::uint64_t(page_size) : kWebProcessMemoryCap * 4;
  const std::uint64_t limit = web_process_memory_limit(physical, control_group_limit());
  g_info("web process memory limit: %" G_GUINT64_FORMAT " MiB", limit >> 20);
  MemoryPressureSettings settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), static_cast<guint>(limit >> 20));
  // Ended at the limit itself; the engine's own relief (caches dropped)
  // starts below it, at its usual fractions of the limit.
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 1.0);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), kPollSeconds);
  return settings;
}

}  // namespace lumaro::window_shell::webkit
