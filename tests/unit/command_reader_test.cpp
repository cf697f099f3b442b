/*
 * Checks how a bridge message becomes a command name and a payload, which holds either JSON or raw
 * bytes, and how a string argument is then read from that payload. The last test takes both steps
 * at the nesting limit.
 */
#include <gtest/gtest.h>

#include "window_shell/command_reader.h"

namespace lumaro::window_shell {
namespace {

using nlohmann::json;

constexpr std::string_view kPrefix = "invalid args `url` for command `open_site`: ";
// Expected wherever the key cannot be found, which includes JSON payloads that are not objects at
// all.
const std::string kMissing =
    std::string(kPrefix) + "command open_site missing required key url";
const std::string kBytes = std::string(kPrefix) +
                           "command open_site expected a value for key url but the IPC call "
                           "used a bytes payload";

TEST(CommandReader, StringArgumentOutcomes) {
  struct Case {
    Payload payload;
    std::string expected_value;  // empty when an error is expected
    std::string expected_error;
  };
  // A null payload counts as a missing key, while a null under url is found and fails on its type.
  // Keys match by exact case, so URL is missing too. A bytes payload has its own error, even when
  // it is empty.
  const Case cases[] = {
      {json{{"url", "http://a.example/tvz10/"}}, "http://a.example/tvz10/", ""},
      {json{{"url", "x"}, {"other", 1}}, "x", ""},  // other members are ignored
      {json::object(), "", kMissing},
      {json::array({"http://a.example/"}), "", kMissing},  // not an object
      {json("http://a.example/"), "", kMissing},
      {json(nullptr), "", kMissing},
      {json{{"URL", "x"}}, "", kMissing},
      {json{{"url", 42}}, "",
       std::string(kPrefix) + "[json.exception.type_error.302] type must be string, but is number"},
      {json{{"url", nullptr}}, "",
       std::string(kPrefix) + "[json.exception.type_error.302] type must be string, but is null"},
      {json{{"url", json::object()}}, "",
       std::string(kPrefix) + "[json.exception.type_error.302] type must be string, but is object"},
      {std::vector<std::uint8_t>{1, 2, 3}, "", kBytes},
      {std::vector<std::uint8_t>{}, "", kBytes},
  };
  for (const Case& c : cases) {
    auto url = read_string_argument(c.payload, "open_site", "url");
    // An empty expected error selects the success branch. The ASSERT checks end the test before a
    // failed result is dereferenced or a good one is asked for its error.
    if (c.expected_error.empty()) {
      ASSERT_TRUE(url) << url.error();
      EXPECT_EQ(*url, c.expected_value);
    } else {
      ASSERT_FALSE(url);
      EXPECT_EQ(url.error(), c.expected_error);
    }
  }
}

TEST(CommandReader, BridgeMessages) {
  auto with_args = read_bridge_message(R"({"cmd":"open_site","args":{"url":"u"}})");
  ASSERT_TRUE(with_args);
  EXPECT_EQ(with_args->command, "open_site");
  EXPECT_EQ(std::get<json>(with_args->payload), (json{{"url", "u"}}));

  // Absent args become an empty object rather than null, so a later read reports a missing key.
  auto without_args = read_bridge_message(R"({"cmd":"open_site"})");
  ASSERT_TRUE(without_args);
  EXPECT_EQ(std::get<json>(without_args->payload), json::object());

  auto bytes = read_bridge_message(R"({"cmd":"open_site","bytes":[0,255,7]})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes->payload),
            (std::vector<std::uint8_t>{0, 255, 7}));

  // The texts fail for different reasons: not an object, cut off, a command that is absent or not
  // a string, bytes that are not an array of whole numbers from 0 to 255, or invalid UTF-8 (the
  // lone byte FF).
  for (std::string_view bad : {"", "null", "[]", "{", R"({"args":{}})", R"({"cmd":5})",
                               R"({"cmd":"x","bytes":[256]})", R"({"cmd":"x","bytes":[-1]})",
                               R"({"cmd":"x","bytes":"abc"})", R"({"cmd":"x","bytes":[1.5]})",
                               "{\"cmd\":\"\xff\"}"}) {
    EXPECT_FALSE(read_bridge_message(bad)) << bad;
  }
}

// A page can post any text. Copying a value (as the command's task does)
// recurses once per level, so a deeply nested one must be refused as it is
// read, not copied into a stack overflow.
TEST(CommandReader, RefusesMessagesNestedDeeperThanTheLimit) {
  // A depth of 2 gives args of [[]]. The enclosing object comes on top, so the accepted text is
  // one level deeper in all than the number passed in.
  const auto message = [](int args_depth) {
    return R"({"cmd":"open_site","args":)" + std::string(args_depth, '[') +
           std::string(args_depth, ']') + "}";
  };
  auto deepest_allowed = read_bridge_message(message(kMaxMessageDepth));
  ASSERT_TRUE(deepest_allowed) << deepest_allowed.error();
  const Payload copy = deepest_allowed->payload;
  // The nested args are an array, so there is no url key to find; the point is that the copy can
  // still be read.
  EXPECT_EQ(read_string_argument(copy, "open_site", "url").error(), kMissing);

  // One level more pins the exact limit. A million levels could exhaust the stack of a reader that
  // recursed to the bottom before refusing.
  for (int depth : {kMaxMessageDepth + 1, 1'000'000}) {
    auto refused = read_bridge_message(message(depth));
    ASSERT_FALSE(refused) << depth;
    EXPECT_EQ(refused.error(), "invalid IPC message: nested too deeply");
  }
  // Objects must count towards the depth as arrays do. Two rounds of the loop would give
  // {"a":{"a":1}}; here there are 100,000.
  const std::string deep_objects =
      R"({"cmd":"x","args":)" + [] {
        std::string text;
        for (int i = 0; i < 100'000; ++i) text += R"({"a":)";
        return text + "1" + std::string(100'000, '}');
      }() + "}";
  EXPECT_FALSE(read_bridge_message(deep_objects));
}

}  // namespace
}  // namespace lumaro::window_shell
