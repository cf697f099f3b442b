#include "window_shell/webkit/web_process_threads.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace lumaro::window_shell::webkit {
namespace {

// The command name the kernel keeps, cut to 15 characters.
constexpr std::string_view kWebProcessCommand = "WebKitWebProces";
// Far deeper than bubblewrap's two levels; a bound on a tree that changes under us.
constexpr int kMaxDepth = 6;

std::optional<std::string> read_small(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The children of every thread of `pid`: a child belongs to the thread
// that started it.
std::set<long> children_of(long pid) {
  std::set<long> children;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const auto list = read_small(task.path() / "children");
    if (!list) continue;
    const char* at = list->data();
    const char* end = at + list->size();
    while (at < end) {
      long child = 0;
      const auto [next, failed] = std::from_chars(at, end, child);
      if (failed == std::errc()) children.insert(child);
      at = next + 1;
    }
  }
  return children;
}

void collect(long pid, int depth, long ticks, std::vector<MainThread>& threads) {
  if (depth > kMaxDepth) return;
  for (long child : children_of(pid)) {
    const std::string proc = "/proc/" + std::to_string(child);
    const auto command = read_small(proc + "/comm");
    if (command && command->substr(0, command->find('\n')) == kWebProcessCommand) {
      // The main thread's id is the process's own.
      const auto stat = read_small(proc + "/task/" + std::to_string(child) + "/stat");
      if (const auto thread = stat ? parse_thread_stat(*stat, ticks) : std::nullopt) threads.push_back(*thread);
      continue;
    }
    collect(child, depth + 1, ticks, threads);
  }
}

}  // namespace

std::vector<MainThread> web_process_main_threads() {
  std::vector<MainThread> threads;
  collect(static_cast<long>(getpid()), 0, sysconf(_SC_CLK_TCK), threads);
  return threads;
}

}  // namespace lumaro::window_shell::webkit
