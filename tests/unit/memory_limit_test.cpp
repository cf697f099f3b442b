/*
 * Checks the steps behind a web process's memory limit: deriving the limit files from a control
 * group listing, reading a limit from a file's text, and taking a share of the memory that is
 * available. File contents are passed in as strings, so the results do not depend on the machine
 * running the tests.
 */
#include "window_shell/memory_limit.h"

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

TEST(MemoryLimit, AQuarterOfWhatTheProgramMayUseAtMostThreeGiB) {
  struct Case {
    std::uint64_t physical;
    std::optional<std::uint64_t> group;
    std::uint64_t limit;
  };
  // The smaller of the two amounts is divided by four, then capped: 24 GiB gives 6 and is cut to
  // 3, while a 1 GiB group gives 256 MiB.
  const Case cases[] = {
      {4 * GiB, std::nullopt, 1 * GiB},
      {8 * GiB, std::nullopt, 2 * GiB},
      {24 * GiB, std::nullopt, 3 * GiB},  // capped
      {24 * GiB, 1 * GiB, GiB / 4},       // a container's limit counts
      {4 * GiB, 9223372036854771712u, 1 * GiB},  // cgroup v1's "no limit"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web_process_memory_limit(c.physical, c.group), c.limit) << c.physical;
  }
}

TEST(MemoryLimit, TheControlGroupFilesOfBothVersions) {
  EXPECT_EQ(control_group_limit_files("0::/user.slice/app.scope\n"),
            (std::vector<std::string>{"/sys/fs/cgroup/user.slice/app.scope/memory.max",
                                      "/sys/fs/cgroup/unified/user.slice/app.scope/memory.max"}));
  // The cpu line adds nothing, the results follow the order of the lines, and a path of "/" does
  // not produce a double slash.
  EXPECT_EQ(control_group_limit_files("12:cpu,cpuacct:/\n4:memory:/box\n0::/\n"),
            (std::vector<std::string>{"/sys/fs/cgroup/memory/box/memory.limit_in_bytes",
                                      "/sys/fs/cgroup/memory.max",
                                      "/sys/fs/cgroup/unified/memory.max"}));
  EXPECT_EQ(control_group_limit_files("3:blkio,memory:/a"),
            (std::vector<std::string>{"/sys/fs/cgroup/memory/a/memory.limit_in_bytes"}));
  // Skipped in turn: a line without fields, a hierarchy without the memory controller, and a path
  // that does not start with a slash.
  EXPECT_EQ(control_group_limit_files("garbage\n1:name=systemd:/\n5:memory:relative\n"),
            std::vector<std::string>{});
}

TEST(MemoryLimit, LimitFilesReadAsBytesOrNone) {
  EXPECT_EQ(read_control_group_limit("1073741824\n"), 1 * GiB);
  EXPECT_EQ(read_control_group_limit("max\n"), std::nullopt);
  EXPECT_EQ(read_control_group_limit(""), std::nullopt);
  EXPECT_EQ(read_control_group_limit("12k"), std::nullopt);
}

}  // namespace
}  // namespace lumaro::window_shell
