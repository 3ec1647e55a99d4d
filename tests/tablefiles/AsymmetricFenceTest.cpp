#include "tablefiles/AsymmetricFence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace quorvane::tablefiles {
namespace {

// The fence's promise, tried as the record writer uses it, round after round: one thread stores
// its flag, passes Light and reads the other's; the other stores its flag, passes Heavy and reads
// the first one's. In no round may both miss the other's store (without the fences, x86 lets
// each load pass the store before it, and both read false now and then).
TEST(AsymmetricFence, OneOfTwoThreadsAlwaysSeesTheOthersStore) {
  constexpr int kRounds = 50000;
  const AsymmetricFence fence;
  std::atomic<bool> light{false};
  std::atomic<bool> heavy{false};
  std::vector<char> lightSaw(kRounds);
  std::vector<char> heavySaw(kRounds);
  std::barrier sync(2);
  std::thread other([&] {
    for (int round = 0; round < kRounds; ++round) {
      sync.arrive_and_wait();
      heavy.store(true, std::memory_order_relaxed);
      fence.Heavy();
      heavySaw[round] = light.load(std::memory_order_relaxed);
      sync.arrive_and_wait();
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    light.store(false, std::memory_order_relaxed);
    heavy.store(false, std::memory_order_relaxed);
    sync.arrive_and_wait();
    light.store(true, std::memory_order_relaxed);
    fence.Light();
    lightSaw[round] = heavy.load(std::memory_order_relaxed);
    sync.arrive_and_wait();
  }
  other.join();
  int bothMissed = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (lightSaw[round] == 0 && heavySaw[round] == 0) ++bothMissed;
  }
  EXPECT_EQ(bothMissed, 0) << "of " << kRounds << " rounds";
}

}  // namespace
}  // namespace quorvane::tablefiles
