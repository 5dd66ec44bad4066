// Random source, single-instance lock and service dispatcher of this OS.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/environment.h"
#include "platform/instance_mutex.h"
#include "platform/random.h"
#include "platform/service_dispatcher.h"

namespace norvik::platform {
namespace {

TEST(random_bytes, fills_buffers_with_distinct_draws) {
  // A set keeps one copy of equal draws, so a size of 8 means no two of the eight 16-byte draws
  // matched. An untouched, all-zero buffer would repeat and shrink it.
  std::set<std::string> draws;
  for (int i = 0; i < 8; ++i) {
    std::array<std::byte, 16> buffer{};
    ASSERT_TRUE(random_bytes(buffer).has_value());
    draws.insert(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
  }
  EXPECT_EQ(draws.size(), 8u);
  // An empty span never enters the fill loop and counts as success.
  std::array<std::byte, 0> empty{};
  EXPECT_TRUE(random_bytes(empty).has_value());
}

// The process id keeps test processes running at the same time from claiming each other's names.
std::string unique_name(std::string_view base) {
  return std::string("Local\\") + std::string(base) + std::to_string(real_environment().process_id());
}

TEST(instance_mutex, second_claim_of_a_name_finds_it_taken) {
  auto name = unique_name("NorvikTestInstance");
  EXPECT_EQ(claim_single_instance(name), instance_claim::acquired);
  EXPECT_EQ(claim_single_instance(name), instance_claim::already_running);
  EXPECT_EQ(claim_single_instance(unique_name("NorvikOtherInstance")), instance_claim::acquired);
}

// A global, because service_main_fn is a plain function pointer and a lambda with captures would
// not convert to it.
bool service_main_ran = false;

TEST(service_dispatcher, fails_with_the_fixed_text_outside_the_service_manager) {
  auto ran = run_service_dispatcher("NorvikWatchdog", [] { service_main_ran = true; });
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error(), "IO error in winapi call");
  EXPECT_FALSE(service_main_ran);
}

}  // namespace
}  // namespace norvik::platform
