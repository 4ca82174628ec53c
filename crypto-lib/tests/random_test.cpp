/*
 * Checks random_bytes and random_key for exact lengths, distinct keys, coverage of all byte
 * values, and concurrent use from several threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "quorvane/crypto/random.hpp"

namespace quorvane::crypto {
namespace {

TEST(Random, GivesTheRequestedLength) {
  // The sizes are zero, one, values around 32, and a size just past 1 MiB.
  for (std::size_t n : {0u, 1u, 31u, 32u, 4096u, (1u << 20) + 3}) EXPECT_EQ(random_bytes(n).size(), n);
  EXPECT_EQ(random_key().size(), 32u);
}

TEST(Random, KeysDifferAndAreNotConstant) {
  std::set<Bytes> keys;
  for (int i = 0; i < 100; ++i) keys.insert(random_key());
  EXPECT_EQ(keys.size(), 100u);
  // Across a large buffer every byte value shows up.
  const Bytes big = random_bytes(1 << 16);
  std::set<std::uint8_t> values(big.begin(), big.end());
  EXPECT_EQ(values.size(), 256u);
}

TEST(Random, SafeFromManyThreads) {
  std::vector<Bytes> keys(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    threads.emplace_back([&keys, i] {
      for (int k = 0; k < 200; ++k) keys[i] = random_key();
    });
  }
  for (auto& t : threads) t.join();
  // Each thread writes only its own slot, so no lock is needed; the eight final keys must all
  // differ.
  EXPECT_EQ(std::set<Bytes>(keys.begin(), keys.end()).size(), keys.size());
}

}  // namespace
}  // namespace quorvane::crypto
