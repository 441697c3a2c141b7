#include "platform/async/weak_ptr.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;

struct Owner {
  int calls = 0;
  WeakPtrFactory<Owner> weak{this};
};

TEST(WeakPtr, CallbackRunsWhileTheOwnerLivesAndIsSkippedAfterItDied) {
  EventLoop loop;
  FakeClock clock{loop.context()};
  auto owner = std::make_unique<Owner>();
  int ran = 0;
  auto callback = [&ran](Owner& self) {
    ++self.calls;
    ++ran;
  };
  auto first = clock.callAfter(1s, bindWeak(owner->weak.weak(), callback));
  auto second = clock.callAfter(2s, bindWeak(owner->weak.weak(), callback));
  clock.advance(1s);
  loop.poll();
  EXPECT_EQ(owner->calls, 1);

  owner.reset();
  clock.advance(1s);
  loop.poll();
  EXPECT_EQ(ran, 1);
}

TEST(WeakPtr, InvalidateDropsEarlierPointersOnly) {
  Owner owner;
  const auto before = owner.weak.weak();
  const auto copy = before;
  owner.weak.invalidate();
  const auto after = owner.weak.weak();
  EXPECT_EQ(before.get(), nullptr);
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(after.get(), &owner);
  EXPECT_FALSE(WeakPtr<Owner>());
}

TEST(WeakPtr, CoroutineChecksItsOwnerAfterEachAwait) {
  EventLoop loop;
  FakeClock clock{loop.context()};
  auto owner = std::make_unique<Owner>();
  bool sawOwnerGone = false;
  loop.spawn([](WeakPtr<Owner> weak, FakeClock& clock, bool& sawOwnerGone) -> awaitable<void> {
    co_await clock.sleepFor(1s);
    if (!weak) {
      sawOwnerGone = true;
      co_return;
    }
    ++weak->calls;
  }(owner->weak.weak(), clock, sawOwnerGone));
  loop.poll();
  owner.reset();
  clock.advance(1s);
  loop.run();
  EXPECT_TRUE(sawOwnerGone);
}

}  // namespace
}  // namespace tarvik::platform
