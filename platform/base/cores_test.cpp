#include "platform/base/cores.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace tarvik::platform {
namespace {

// A run pinned to fewer cores than the machine has gets that many workers, not the
// machine's count.
TEST(UsableCoreCount, FollowsTheAffinityOfTheCallingThread) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(usableCoreCount(), static_cast<unsigned>(CPU_COUNT(&mine)));

  int first = 0;
  while (!CPU_ISSET(first, &mine)) ++first;
  unsigned pinned = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = usableCoreCount();
  }).join();
  EXPECT_EQ(pinned, 1u);
}

}  // namespace
}  // namespace tarvik::platform
