// Any address the engine may ask the bundle scheme for, with and without the
// bundle origin in front: the answer is status 200 and one of the bundle's
// files, with the headers of its kind. A document comes with its content
// policy, and its nonce placeholders are all filled with the nonces that
// policy admits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration.h"
#include "page_bundle.h"

namespace {

using lumaro::BundleFile;
using lumaro::window_shell::SchemeResponse;

constexpr std::string_view kPrefix = "lumaro://localhost";
constexpr std::string_view kAllowOrigin = "lumaro://localhost";
// The order pairs each placeholder with its directive in expected_document: the first belongs to
// script-src, the second to style-src.
constexpr std::string_view kPlaceholders[] = {"__SCRIPT_NONCE__", "__STYLE_NONCE__"};

// Aborting is how the fuzzer learns that an input broke a rule. The precision bounds the print,
// since a string_view need not end in NUL.
[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_bundle: %s: \"%.*s\"\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

struct StoredFile {
  const BundleFile* file;
  std::string bytes;
};

// Decompressed on the first call and kept, so that check does not unpack the bundle again for each
// input.
const std::vector<StoredFile>& stored_files() {
  static const std::vector<StoredFile> files = [] {
    std::vector<StoredFile> all;
    for (const BundleFile& file : lumaro::built_in_page_bundle().files) {
      auto bytes = lumaro::bundle_file(lumaro::built_in_page_bundle(), file.key);
      if (!bytes) fail("a stored file does not decompress", file.key);
      all.push_back({&file, std::move(*bytes)});
    }
    return all;
  }();
  return files;
}

// Names are compared exactly, case included. The walk goes on after a match so that a second
// header of the same name is caught.
std::optional<std::string> header(const SchemeResponse& response, std::string_view name) {
  std::optional<std::string> value;
  for (const auto& [key, text] : response.headers) {
    if (key != name) continue;
    if (value) fail("a header sent twice", key);
    value = text;
  }
  return value;
}

// The "'nonce-N'" sources of one directive, in order.
std::vector<std::string> nonces_in(std::string_view policy, std::string_view directive) {
  std::vector<std::string> nonces;
  // The space keeps a longer name such as "script-src-elem" from matching "script-src".
  const std::string start = std::string(directive) + " ";
  for (size_t at = 0; at < policy.size();) {
    // The last directive has no "; " after it: find gives npos, min turns that into the end of the
    // text, and `at` then passes the size and ends the loop.
    const size_t end = std::min(policy.find("; ", at), policy.size());
    const std::string_view piece = policy.substr(at, end - at);
    if (piece.starts_with(start)) {
      constexpr std::string_view kNonce = "'nonce-";
      for (size_t n = piece.find(kNonce); n != std::string_view::npos; n = piece.find(kNonce, n + 1)) {
        // For "'nonce-12'" at n = 0 the prefix is 7 long and the closing quote is at 9, so 9 - 0 -
        // 7 = 2 digits are taken.
        const size_t close = piece.find('\'', n + kNonce.size());
        nonces.emplace_back(piece.substr(n + kNonce.size(), close - n - kNonce.size()));
      }
    }
    at = end + 2;
  }
  return nonces;
}

// An unsigned 64-bit integer has at most 20 decimal digits and is written without leading zeros,
// so "007" is refused while "0" passes.
bool is_decimal_nonce(std::string_view nonce) {
  return !nonce.empty() && nonce.size() <= 20 && (nonce == "0" || nonce.front() != '0') &&
         nonce.find_first_not_of("0123456789") == std::string_view::npos;
}

// The stored document with each placeholder filled, in order, by the nonces
// of its directive.
std::string expected_document(std::string text, std::string_view policy) {
  const std::string_view directives[] = {"script-src", "style-src"};
  for (size_t kind = 0; kind < 2; ++kind) {
    const std::vector<std::string> nonces = nonces_in(policy, directives[kind]);
    size_t used = 0;
    for (size_t at = text.find(kPlaceholders[kind]); at != std::string::npos;
         at = text.find(kPlaceholders[kind], at)) {
      // Placeholders and nonces must match one to one: running out of nonces here fails, and so
      // does having some left after the loop.
      if (used == nonces.size()) fail("a placeholder without a nonce in the policy", policy);
      if (!is_decimal_nonce(nonces[used])) fail("a nonce that is not decimal", nonces[used]);
      text.replace(at, kPlaceholders[kind].size(), nonces[used]);
      at += nonces[used++].size();
    }
    if (used != nonces.size()) fail("a nonce in the policy without a placeholder", policy);
  }
  return text;
}

// The policy with every nonce written as "N": the same for every document.
std::string policy_shape(std::string policy) {
  constexpr std::string_view kNonce = "'nonce-";
  // Each nonce becomes its own 'nonce-N', so two policies compare equal only when the number and
  // places of their nonces agree as well.
  for (size_t n = policy.find(kNonce); n != std::string::npos; n = policy.find(kNonce, n + 1)) {
    const size_t digits = n + kNonce.size();
    policy.replace(digits, policy.find('\'', digits) - digits, "N");
  }
  return policy;
}

// Looks for a stored file that explains the answer. Status and allowed origin are the same for
// every file and are checked first; type, policy and body then select the file.
void check(const SchemeResponse& response, std::string_view address, const std::string& document_policy) {
  if (response.status != 200) fail("a status other than 200", address);
  if (response.headers.size() != 2 && response.headers.size() != 3) fail("unexpected headers", address);
  if (header(response, "Access-Control-Allow-Origin") != kAllowOrigin) fail("a wrong allowed origin", address);
  const std::optional<std::string> type = header(response, "Content-Type");
  const std::optional<std::string> policy = header(response, "Content-Security-Policy");

  for (const StoredFile& stored : stored_files()) {
    if (type != stored.file->content_type) continue;
    const bool html = stored.file->key.ends_with(".html");
    // A document must have a policy and any other file must not. This also makes sure that *policy
    // holds a value when it is read below.
    if (html != policy.has_value()) continue;
    if (response.body == (html ? expected_document(stored.bytes, *policy) : stored.bytes)) {
      if (html) {
        if (policy_shape(*policy) != document_policy) fail("a policy unlike the document's", *policy);
        for (std::string_view placeholder : kPlaceholders)
          if (response.body.find(placeholder) != std::string::npos) fail("a placeholder left", address);
        if (response.headers.size() != 3) fail("unexpected headers on a document", address);
      } else if (response.headers.size() != 2) {
        fail("unexpected headers on a file", address);
      }
      return;
    }
  }
  fail("an answer that is none of the bundle's files with its headers", address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string policy_text = lumaro::content_policy();
  const lumaro::PolicySettings policy{policy_text};
  // The reference shape comes from the start document, which the bare origin asks for. The lambda
  // runs only during the first call, so its reference to the local `policy` is not used later.
  static const std::string document_policy = [&] {
    const SchemeResponse start = lumaro::serve_bundle_request(lumaro::built_in_page_bundle(), policy,
                                                        kPrefix, kPrefix, kAllowOrigin);
    const auto text = header(start, "Content-Security-Policy");
    if (!text) fail("the start document without a policy", kPrefix);
    return policy_shape(*text);
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // An address that lacks the origin is answered with the start document, so the second form puts
  // the origin in front; input that begins with a slash is then read as a path.
  for (const std::string& address : {std::string(input), std::string(kPrefix) + std::string(input)}) {
    check(lumaro::serve_bundle_request(lumaro::built_in_page_bundle(), policy, kPrefix, address,
                                       kAllowOrigin),
          address, document_policy);
  }
  return 0;
}
