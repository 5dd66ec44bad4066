#include "host/core/service_events.h"

#include <gtest/gtest.h>

#include "host/core/host_test_fixture.h"

namespace norvik::host {
namespace {

using testing::store_fixture;

TEST(service_events, queued_events_read_back_oldest_first_and_no_file_is_no_events) {
  store_fixture f;
  ASSERT_TRUE(read_service_events(f.ctx));
  EXPECT_TRUE(read_service_events(f.ctx)->empty());
  (void)f.fs.create_directories(f.machine_dir() / "service");
  const std::vector<service_event> queued = {{"SAFE_BOOT", f.env.now, ""},
                                             {"OTHER_ACCOUNT_SIGNED_IN", f.env.now + 60, "PC\\sibling \"2\""}};
  for (const auto& e : queued) ASSERT_TRUE(queue_service_event(f.ctx, e));
  EXPECT_EQ(read_service_events(f.ctx).value(), queued);
}

TEST(service_events, lines_that_are_not_events_are_skipped) {
  store_fixture f;
  f.fs.put(f.machine_dir() / "service" / "service_events.jsonl",
           "not json\n{\"type\":\"SAFE_BOOT\"}\n{\"type\":7,\"at\":1}\n{\"type\":\"SAFE_BOOT\",\"at\":-1}\n[]\n"
           "{\"type\":\"SAFE_BOOT\",\"at\":17}\n");
  EXPECT_EQ(read_service_events(f.ctx).value(), (std::vector<service_event>{{"SAFE_BOOT", 17, ""}}));
}

TEST(service_events, the_queue_keeps_the_newest_events_within_what_the_client_reads) {
  store_fixture f;
  (void)f.fs.create_directories(f.machine_dir() / "service");
  const std::string account(1000, 'a');
  for (std::uint64_t i = 0; i < 200; ++i)
    ASSERT_TRUE(queue_service_event(f.ctx, {"OTHER_ACCOUNT_SIGNED_IN", i, account}));
  const auto bytes = f.fs.get(f.machine_dir() / "service" / "service_events.jsonl").value();
  EXPECT_LE(bytes.size(), max_service_events_bytes);
  auto events = read_service_events(f.ctx).value();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().at, 199u);
  EXPECT_GT(events.front().at, 0u);
}

// Taken once: the next take finds nothing, and what is queued after it is taken by the next.
TEST(service_events, taking_hands_each_event_out_once) {
  store_fixture f;
  (void)f.fs.create_directories(f.machine_dir() / "service");
  EXPECT_TRUE(take_service_events(f.ctx).value().empty());
  ASSERT_TRUE(queue_service_event(f.ctx, {"SAFE_BOOT", 5, ""}));
  EXPECT_EQ(take_service_events(f.ctx).value(), (std::vector<service_event>{{"SAFE_BOOT", 5, ""}}));
  EXPECT_TRUE(take_service_events(f.ctx).value().empty());
  ASSERT_TRUE(queue_service_event(f.ctx, {"OTHER_ACCOUNT_SIGNED_IN", 9, "PC\\sib"}));
  EXPECT_EQ(take_service_events(f.ctx).value(),
            (std::vector<service_event>{{"OTHER_ACCOUNT_SIGNED_IN", 9, "PC\\sib"}}));
}

}  // namespace
}  // namespace norvik::host
