#include "host/core/hardware_id.h"

#include <gtest/gtest.h>

#include "host/core/host_test_fixture.h"
#include "host/core/sha256.h"

namespace norvik::host {
namespace {

TEST(sha256, matches_the_standard_vectors) {
  struct vector_case {
    std::string input;
    std::string digest;
  };
  const vector_case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block, so the padding takes a second.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(hardware_id, is_the_digest_of_the_normalized_machine_id) {
  const auto id = hardware_id_of("0F8E1C1E-7D4A-4C55-9A51-2B8F3F0E6C21");
  EXPECT_EQ(id, sha256_hex("norvik-hardware-v1:0f8e1c1e-7d4a-4c55-9a51-2b8f3f0e6c21"));
  EXPECT_EQ(hardware_id_of("  0f8e1c1e-7d4a-4c55-9a51-2b8f3f0e6c21\n"), id);
  EXPECT_NE(hardware_id_of("0f8e1c1e-7d4a-4c55-9a51-2b8f3f0e6c22"), id);
  // The raw id never leaves the PC: the digest does not contain it.
  EXPECT_EQ(id.find("0f8e1c1e"), std::string::npos);
}

TEST(hardware_id, the_command_answers_the_digest_or_fails_without_an_identity) {
  struct identity_case {
    result<std::string> raw;
    bool answered;
  };
  const identity_case cases[] = {
      {std::string("4c4c4544-0042-3510-8052-b4c04f4e4a32"), true},
      {fail("access denied"), false},
      {std::string(" \n"), false},
  };
  for (const auto& c : cases) {
    testing::store_fixture t;
    t.env.hardware = c.raw;
    command_table table;
    register_identity_commands(table, t.ctx);
    call_context call;
    auto answer = table.dispatch("get_hardware_id", json::object(), call);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->has_value(), c.answered) << c.raw.value_or("(error)");
    if (c.answered) {
      EXPECT_EQ(answer->value().get<std::string>(), hardware_id_of(*c.raw));
    }
  }
}

}  // namespace
}  // namespace norvik::host
