// Any message body a page may post through the host bridge. Reading it gives
// a message or a failure text; the payload of a message takes what the shell
// does with it (a copy into the command's task, a reply); and the `url` of an
// open_site payload is read as the value or as one of its three error texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "window_shell/command_reader.h"

namespace {

using lumaro::window_shell::Payload;
using nlohmann::json;

const std::string kPrefix = "invalid args `url` for command `open_site`: ";
const std::string kMissing = kPrefix + "command open_site missing required key url";
const std::string kBytes =
    kPrefix + "command open_site expected a value for key url but the IPC call used a bytes payload";
const std::string kWrongType = kPrefix + "[json.exception.type_error.302] type must be string, but is ";

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_command: %s: \"%.*s\"\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// What the contract allows for `url`, given the payload.
void check_url_argument(const Payload& payload) {
  const auto url = lumaro::window_shell::read_string_argument(payload, "open_site", "url");
  const json* value = std::get_if<json>(&payload);
  const json* member = nullptr;
  if (value && value->is_object()) {
    if (auto found = value->find("url"); found != value->end()) member = &*found;
  }
  if (url) {
    if (!member || !member->is_string() || member->get_ref<const std::string&>() != *url)
      fail("a url read from a payload without that string", *url);
    return;
  }
  const std::string& error = url.error();
  if (!value) {
    if (error != kBytes) fail("a bytes payload with another text", error);
  } else if (!member) {
    if (error != kMissing) fail("a payload without url with another text", error);
  } else if (member->is_string() || error != kWrongType + member->type_name()) {
    fail("a url of the wrong type with another text", error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto message = lumaro::window_shell::read_bridge_message(body);
  if (!message) {
    if (!message.error().starts_with("invalid IPC message")) fail("an unknown failure", message.error());
    return 0;
  }
  // The shell copies the invocation into the command's task and may echo a
  // value in its reply; both walk the whole payload.
  const Payload copy = message->payload;
  if (const json* value = std::get_if<json>(&copy)) {
    if (*value != std::get<json>(message->payload)) fail("a copy that differs", body);
    (void)value->dump(-1, ' ', false, json::error_handler_t::replace);
  }
  check_url_argument(message->payload);

  // The same payload sent as the args of open_site, as the splash page does.
  if (auto wrapped = lumaro::window_shell::read_bridge_message(
          std::string(R"({"cmd":"open_site","args":)") + std::string(body) + "}")) {
    check_url_argument(wrapped->payload);
  }
  return 0;
}
