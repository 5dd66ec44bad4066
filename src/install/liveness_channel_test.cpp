// The liveness channel on the real OS (a Unix socket on Linux, a named pipe under Wine): the service
// learns the connecting process from the OS, and a peer of another image is cut off unheard.
#include "install/liveness_channel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "install/liveness_protocol.h"
#include "platform/environment.h"

namespace norvik::install {
namespace {

class recording_handler final : public channel_handler {
 public:
  bool admit(const channel_peer& peer) override {
    std::lock_guard lock(mutex);
    seen.push_back(peer);
    return !admitted_image.empty() && peer.image == admitted_image;
  }
  std::optional<std::string> on_line(const channel_peer&, std::string_view line) override {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
    return reply;
  }
  void closed(const channel_peer&) override {}

  std::mutex mutex;
  // Longer than a client's line may be: the service's reply carries the record's ends and events.
  const std::string reply = R"({"ends":[],"pad":")" + std::string(3 * liveness_line_limit, 'x') + "\"}";
  std::filesystem::path admitted_image;
  std::vector<channel_peer> seen;
  std::vector<std::string> lines;
};

TEST(liveness_channel, admits_the_client_image_and_cuts_off_any_other_unheard) {
  // The server's threads serve for the life of the process: the handler and server live as long.
  static recording_handler handler;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("norvik-channel-" + std::to_string(platform::real_environment().process_id()));
  std::filesystem::create_directories(folder);
  const auto address = liveness_address(folder);
  static auto server = make_liveness_server(address, std::nullopt);
  ASSERT_TRUE(server->start(handler));
  const auto own = platform::real_environment().executable_path();
  ASSERT_TRUE(own) << own.error();

  // Another program's image is expected: this test's process is refused.
  handler.admitted_image = "/opt/norvik/norvik-client.exe";
  {
    auto link = connect_service_link(address, false);
    ASSERT_TRUE(link) << link.error();
    (void)(*link)->send_line(alive_line(false));
    (void)(*link)->send_line(record_line());
    EXPECT_FALSE((*link)->read_line()) << "a refused peer got an answer";
  }
  {
    std::lock_guard lock(handler.mutex);
    ASSERT_EQ(handler.seen.size(), 1u);
    EXPECT_EQ(handler.seen[0].pid, platform::real_environment().process_id());
    EXPECT_TRUE(std::filesystem::equivalent(handler.seen[0].image, *own)) << handler.seen[0].image;
    EXPECT_TRUE(handler.lines.empty()) << "a line of a refused peer was read";
  }

  handler.admitted_image = handler.seen[0].image;
  auto link = connect_service_link(address, false);
  ASSERT_TRUE(link) << link.error();
  ASSERT_TRUE((*link)->send_line(record_line()));
  auto reply = (*link)->read_line();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, handler.reply);
  std::lock_guard lock(handler.mutex);
  EXPECT_EQ(handler.lines, std::vector<std::string>{record_line()});
}

}  // namespace
}  // namespace norvik::install
