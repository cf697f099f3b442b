#include "window_shell/stuck_playback.h"

#include <charconv>
#include <vector>

namespace lumaro::window_shell {
namespace {

// The fields after the command's closing parenthesis, split at spaces.
std::vector<std::string_view> fields_after_command(std::string_view line) {
  std::vector<std::string_view> fields;
  const auto close = line.rfind(')');  // the command itself may hold ')' and spaces
  if (close == std::string_view::npos) return fields;
  std::string_view rest = line.substr(close + 1);
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \n");
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  return fields;
}

std::optional<unsigned long long> number(std::string_view text) {
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<MainThread> parse_thread_stat(std::string_view line, long ticks_per_second) {
  // proc(5): state is field 3, utime 14, stime 15; the command is field 2.
  constexpr std::size_t kState = 0;
  constexpr std::size_t kUserTime = 11;
  constexpr std::size_t kSystemTime = 12;
  if (ticks_per_second <= 0) return std::nullopt;
  const auto fields = fields_after_command(line);
  if (fields.size() <= kSystemTime || fields[kState].size() != 1) return std::nullopt;
  const auto user = number(fields[kUserTime]);
  const auto system = number(fields[kSystemTime]);
  if (!user || !system) return std::nullopt;
  const char state = fields[kState][0];
  const auto ticks = *user + *system;
  return MainThread{state == 'S' || state == 'D',
                    std::chrono::milliseconds(ticks * 1000 / static_cast<unsigned long long>(ticks_per_second))};
}

std::optional<MainThread> all_asleep(std::span<const MainThread> threads) {
  if (threads.empty()) return std::nullopt;
  MainThread all{true, std::chrono::milliseconds(0)};
  for (const MainThread& thread : threads) {
    all.asleep = all.asleep && thread.asleep;
    all.cpu += thread.cpu;
  }
  return all;
}

StuckPlayback::Tick StuckPlayback::tick(Clock::time_point now, const Sample& sample) {
  if (sample.answered || !asked_) {
    asked_ = now;
    quiet_.reset();
    thread_seen_ = false;
    return Tick::Ask;
  }
  // The question's time starts again when the page is let be no more.
  if (sample.dialog_open || sample.user_waiting) {
    asked_ = now;
    quiet_.reset();
    thread_seen_ = false;
    return Tick::Wait;
  }
  if (sample.thread) {
    thread_seen_ = true;
    const MainThread& thread = *sample.thread;
    if (!thread.asleep) {
      quiet_.reset();  // computing, or waiting for a core: never given up
      return Tick::Wait;
    }
    const bool progressed = quiet_ && (thread.cpu > quiet_->cpu + kIdleCpu || thread.cpu < quiet_->cpu);
    if (!quiet_ || progressed) {
      quiet_ = Quiet{now, thread.cpu};
      return Tick::Wait;
    }
    if (now - quiet_->since < kAsleepFor) return Tick::Wait;
  } else if (thread_seen_ || now - *asked_ < kStuckAfter) {
    return Tick::Wait;  // a thread read as running before is not given up on no news
  }
  asked_.reset();
  quiet_.reset();
  thread_seen_ = false;
  return Tick::Stuck;
}

}  // namespace lumaro::window_shell
