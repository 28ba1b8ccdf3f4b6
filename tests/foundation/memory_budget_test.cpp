/*
 * Checks how much memory is reckoned available and how concurrent reads share it. The first half
 * feeds made-up system files to the calculation through a reader function, so no result depends on
 * the machine. The second half gives a reservation ledger a fixed or changing figure: a
 * reservation lowers what is left for others until it is destroyed. The last test joins the ledger
 * to the file reader, which must reserve a file's size before reading it and give it back
 * afterwards.
 */
#include "core/io/memory_budget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/io/file_io.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// The system's files as a table: a path missing from it cannot be read.
SystemFileReader files(std::map<std::string, std::string> contents) {
  // The table is moved into the function, which therefore stays usable after the argument is gone.
  // A missing path gives nullopt, not an empty text, so that an absent limit can be told from a
  // blank file.
  return [contents = std::move(contents)](const std::string& path) -> std::optional<std::string> {
    const auto found = contents.find(path);
    if (found == contents.end()) return std::nullopt;
    return found->second;
  };
}

// 4 GiB available to the whole system, so that the groups below decide.
const std::string kRoomyMeminfo =
    "MemTotal:       16384000 kB\nMemFree:         1000000 kB\nMemAvailable:    4194304 kB\n";

// For a group the figure is limit - usage + file cache that can be dropped, where cache still to
// be written does not count. The result is the smallest figure among the system, the group and the
// groups above it.
TEST(AvailableMemory, CountsReclaimableCacheAsAvailableUnderEveryLimitAbove) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    // No value means that no source gives a figure, which differs from 0, where memory is known to
    // be used up.
    std::optional<std::uint64_t> available;
  };
  // Version 1 has a tree for the memory controller alone, so the group's path from
  // /proc/self/cgroup follows "memory"; in version 2 it follows the mount directly.
  const std::string v1 = "/sys/fs/cgroup/memory/job";
  const std::string v2 = "/sys/fs/cgroup/job";
  // In MiB, the first v1 case is 800 - 790 + 700 = 710; the group's own inactive_file of 1 would
  // give 11. For nested groups the inner leaves 1000 - 100 = 900 but the outer 300 - 250 + 50 =
  // 100, so 100 wins. With dirty cache it is 1000 - 900 + (200 + 400 - 30 - 20) = 650. Usage of
  // 110 under a limit of 100 must stop at 0, since an unsigned difference would wrap to a huge
  // figure. Without MemAvailable the system has 100 + 300 + 200 - 50 = 550.
  const Case cases[] = {
      {"no control group: the system's figure", {{"/proc/meminfo", kRoomyMeminfo}}, 4096 * kMiB},
      {"v1: 800 MiB limit, 790 used of which 700 is inactive file cache",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "12:cpu,cpuacct:/job\n11:memory:/job\n0::/\n"},
        {v1 + "/memory.limit_in_bytes", "838860800\n"},
        {v1 + "/memory.usage_in_bytes", "828375040\n"},
        // The group's own inactive_file leaves out the groups below it.
        {v1 + "/memory.stat", "cache 750000000\ninactive_file 1048576\ntotal_inactive_file 734003200\n"}},
       710 * kMiB},
      {"v2: 1000 MiB limit, 900 used of which 600 is inactive file cache",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "0::/job\n"},
        {v2 + "/memory.max", "1048576000\n"},
        {v2 + "/memory.current", "943718400\n"},
        {v2 + "/memory.stat", "anon 314572800\nfile 629145600\nactive_file 0\ninactive_file 629145600\n"}},
       700 * kMiB},
      {"v2 \"max\" in the group itself: its parent's limit binds",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "0::/slurm/job/step\n"},
        {"/sys/fs/cgroup/slurm/job/step/memory.max", "max\n"},
        {"/sys/fs/cgroup/slurm/job/step/memory.current", "104857600\n"},
        {"/sys/fs/cgroup/slurm/job/memory.max", "524288000\n"},
        {"/sys/fs/cgroup/slurm/job/memory.current", "419430400\n"},
        {"/sys/fs/cgroup/slurm/job/memory.stat", "inactive_file 104857600\n"},
        {"/sys/fs/cgroup/slurm/memory.max", "max\n"},
        {"/sys/fs/cgroup/slurm/memory.current", "4194304000\n"}},
       200 * kMiB},
      {"nested limits: the tightest wins, each with its own cache",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "0::/outer/inner\n"},
        {"/sys/fs/cgroup/outer/inner/memory.max", "1048576000\n"},
        {"/sys/fs/cgroup/outer/inner/memory.current", "104857600\n"},
        {"/sys/fs/cgroup/outer/memory.max", "314572800\n"},
        {"/sys/fs/cgroup/outer/memory.current", "262144000\n"},
        {"/sys/fs/cgroup/outer/memory.stat", "inactive_file 52428800\n"}},
       100 * kMiB},
      {"a container that sees its group at the mount",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "0::/system.slice/container.scope\n"},
        {"/sys/fs/cgroup/memory.max", "209715200\n"},
        {"/sys/fs/cgroup/memory.current", "104857600\n"}},
       100 * kMiB},
      {"the system has less than the group leaves",
       {{"/proc/meminfo", "MemAvailable:      51200 kB\n"},
        {"/proc/self/cgroup", "0::/job\n"},
        {v2 + "/memory.max", "1048576000\n"},
        {v2 + "/memory.current", "0\n"}},
       50 * kMiB},
      {"usage over the limit leaves nothing",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "0::/job\n"},
        {v2 + "/memory.max", "104857600\n"},
        {v2 + "/memory.current", "115343360\n"},
        {v2 + "/memory.stat", "inactive_file 0\n"}},
       0},
      {"v1 without the memory controller: the system's figure",
       {{"/proc/meminfo", kRoomyMeminfo}, {"/proc/self/cgroup", "4:cpu:/job\n3:blkio:/job\n"}},
       4096 * kMiB},
      {"v2 without the memory controller enabled: the system's figure",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "0::/job\n"},
        {v2 + "/cgroup.controllers", "cpu io\n"}},
       4096 * kMiB},
      {"only the group says", {{"/proc/self/cgroup", "0::/\n"},
                               {"/sys/fs/cgroup/memory.max", "1048576\n"},
                               {"/sys/fs/cgroup/memory.current", "0\n"}},
       kMiB},
      {"v2: 1 GiB limit, 1000 MiB used: 300 of it the process, 700 files read twice (active)",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "0::/job\n"},
        {v2 + "/memory.max", "1073741824\n"},
        {v2 + "/memory.current", "1048576000\n"},
        {v2 + "/memory.stat", "anon 314572800\nfile 734003200\nactive_file 734003200\ninactive_file 0\n"}},
       724 * kMiB},
      {"v2: dirty cache and cache under writeback are not available",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "0::/job\n"},
        {v2 + "/memory.max", "1048576000\n"},
        {v2 + "/memory.current", "943718400\n"},
        {v2 + "/memory.stat",
         "active_file 209715200\ninactive_file 419430400\nfile_dirty 31457280\nfile_writeback 20971520\n"}},
       650 * kMiB},
      {"v1: the totals of active and inactive cache, less the totals unwritten",
       {{"/proc/meminfo", kRoomyMeminfo},
        {"/proc/self/cgroup", "11:memory:/job\n"},
        {v1 + "/memory.limit_in_bytes", "838860800\n"},
        {v1 + "/memory.usage_in_bytes", "828375040\n"},
        {v1 + "/memory.stat", "active_file 1048576\ntotal_active_file 314572800\ntotal_inactive_file 419430400\n"
                              "total_dirty 10485760\ntotal_writeback 0\n"}},
       700 * kMiB},
      {"the system: MemAvailable less what is dirty or under writeback",
       {{"/proc/meminfo", "MemTotal: 16384000 kB\nMemAvailable: 4194304 kB\nDirty: 81920 kB\nWriteback: 20480 kB\n"}},
       3996 * kMiB},
      {"a kernel without MemAvailable: free memory and the clean file cache",
       {{"/proc/meminfo", "MemTotal: 16384000 kB\nMemFree: 102400 kB\nActive(file): 307200 kB\n"
                          "Inactive(file): 204800 kB\nDirty: 51200 kB\nWriteback: 0 kB\n"}},
       550 * kMiB},
      {"nobody says", {{"/proc/meminfo", "MemTotal: 100 kB\n"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The whole optional is compared, so the last case fails if 0 comes back in place of no
    // answer.
    EXPECT_EQ(available_memory_bytes(files(c.files)), c.available) << c.name;
  }
}

TEST(MemoryReservations, ReadsInFlightDoNotCountTheSameBytesTwice) {
  // The source keeps saying 100 whatever is reserved, so any lower figure below comes from the
  // ledger's own subtraction.
  MemoryReservations ledger([] { return std::optional<std::uint64_t>(100); });
  std::optional<std::uint64_t> left;
  std::optional<MemoryReservations::Reservation> first = ledger.try_reserve(60, left);
  ASSERT_TRUE(first);
  // left reports what was free before this request was granted, hence 100 and not 40.
  EXPECT_EQ(left, 100u);
  // One more than the 40 that remain. The refusal still sets left, which lets a caller say how
  // much there was.
  EXPECT_FALSE(ledger.try_reserve(41, left));
  EXPECT_EQ(left, 40u);
  {
    // An exact fit is granted. The inner scope ends this reservation and returns its 40 while the
    // first is still held.
    std::optional<MemoryReservations::Reservation> second = ledger.try_reserve(40, left);
    ASSERT_TRUE(second);
    EXPECT_EQ(ledger.unreserved(), 0u);
  }
  // Releasing the 60 as well brings back the full 100, so the refused request for 41 has left no
  // trace.
  first.reset();
  EXPECT_EQ(ledger.unreserved(), 100u);
  // A request that does not fit what was left at the last reading is judged
  // on a new one: memory freed meanwhile counts.
  std::uint64_t figure = 100;
  MemoryReservations changing([&figure] { return std::optional<std::uint64_t>(figure); });
  const std::optional<MemoryReservations::Reservation> held = changing.try_reserve(60, left);
  ASSERT_TRUE(held);
  // By the old reading 40 are left, too few for 100. The new reading gives 200, less the 60 still
  // held, so 140 are free and the request passes.
  figure = 200;
  EXPECT_TRUE(changing.try_reserve(100, left));
  EXPECT_EQ(left, 140u);
  // Where the system does not say, nothing is refused.
  MemoryReservations unknown([] { return std::optional<std::uint64_t>(); });
  // The request is far beyond any real memory, and left, which held 140, must be reset to no
  // value.
  EXPECT_TRUE(unknown.try_reserve(std::uint64_t{1} << 62, left));
  EXPECT_EQ(left, std::nullopt);
}

TEST(MemoryReservations, AReadIsRefusedWhatOtherReadsHold) {
  testing::TempDir dir;
  const std::string path = dir.write("ten.txt", "0123456789");
  MemoryReservations ledger([] { return std::optional<std::uint64_t>(25); });
  std::optional<std::uint64_t> left;
  // The reservation has to stay in a named variable: its destruction would return the 20, and the
  // read below would then fit.
  const std::optional<MemoryReservations::Reservation> other_read = ledger.try_reserve(20, left);
  ASSERT_TRUE(other_read);

  // No size cap and no stop check are set, so the ledger alone can refuse: 25 - 20 leaves 5 for a
  // file of 10 bytes.
  const Result<std::string> read = read_whole_file(path, {std::nullopt, {}, &ledger});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure(), "Not enough memory to read " + path + ": it holds 10 bytes and about 5 are available");
  // The refused read holds nothing, and a read that ended holds nothing.
  EXPECT_EQ(ledger.unreserved(), 5u);
  // The figure equals the file's size, so the read just fits, and the full 10 afterwards shows
  // that its reservation ended with it.
  MemoryReservations roomy([] { return std::optional<std::uint64_t>(10); });
  EXPECT_EQ(read_whole_file(path, {std::nullopt, {}, &roomy}).value(), "0123456789");
  EXPECT_EQ(roomy.unreserved(), 10u);
}

}  // namespace
}  // namespace quorvel
