/*
 * Answers addresses of the bundle scheme from a set of brotli-compressed files. An address is
 * reduced to a name, the name is matched to a file through a fallback order, and the file is
 * decompressed anew for each request. An HTML document also gets fresh nonces in its text and a
 * policy header that admits them, so its body and header belong together and must come from the
 * same call. A step that fails gives a status 500 answer, not a partial page. Nothing is kept
 * between calls.
 */
#include "page_bundle.h"

#include <brotli/decode.h>
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <glib.h>
#include <sys/random.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>

namespace lumaro {
namespace {

// --- Text -------------------------------------------------------------------

// A piece without NUL as UTF-8, every invalid sequence replaced by U+FFFD.
std::string valid_piece(std::string_view piece) {
#ifdef _WIN32
  // Each conversion is called twice, first for the size and then for the text. Flags of 0 make
  // invalid sequences come out as U+FFFD where a strict conversion would fail. The piece must not
  // be empty, because a length of 0 is an error here; valid_utf8 skips empty pieces.
  const int length = static_cast<int>(piece.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, piece.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, piece.data(), length, wide.data(), units);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::string valid(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, valid.data(), bytes, nullptr, nullptr);
  return valid;
#else
  // GLib allocates the result, so g_free must release it. The return copies it up to its NUL,
  // which loses nothing because the piece has none inside.
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size())), &g_free);
  return valid.get();
#endif
}

// The bytes as UTF-8, every invalid byte replaced by U+FFFD. GLib treats NUL
// as invalid, but it is valid UTF-8, so NULs are kept and the pieces between
// them are validated on their own.
std::string valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (true) {
    // "a", NUL, "b" is handled as the piece "a", a NUL and the piece "b". Without a further NUL,
    // find gives npos, substr takes the whole rest and the loop returns.
    const size_t nul = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, nul);
    if (!piece.empty()) text += valid_piece(piece);
    if (nul == std::string_view::npos) return text;
    text += '\0';
    bytes.remove_prefix(nul + 1);
  }
}

// -1 marks a character that is no hex digit; percent_decode tests for it before it uses the value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes every "%XX"; a "%" without two hex digits after it stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a final "%4" is copied as it is. "%2F" gives 2 * 16
    // + 15 = 47, a slash. The result is not scanned again: "%2541" becomes "%41". Decoded bytes
    // may be invalid UTF-8, which the caller repairs afterwards.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// The result is a view into `text`. Text of white space alone gives an empty view.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\f\r";
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Gives one piece more than there are separators, empty ones included: "a;;b" gives "a", "" and
// "b", and empty text gives one empty piece. The pieces are views into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

// --- Requests ---------------------------------------------------------------

// The file name that an address asks for: the query and fragment dropped,
// the bundle origin and one trailing slash taken off, percent-escapes decoded,
// and the document for an empty name.
std::string requested_name(std::string_view prefix, std::string_view address) {
  // Cut before decoding, so an escaped "%3F" stays part of the name and does not start a query.
  address = address.substr(0, address.find_first_of("?#"));
  std::string_view path;
  // The prefix names the bundle origin only when the path or nothing follows:
  // "lumaro://localhost.example/boot.js" is another host.
  if (address.starts_with(prefix)) {
    const std::string_view rest = address.substr(prefix.size());
    if (rest.empty() || rest.front() == '/') path = rest;
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  // `path` is empty or starts with a slash. An address outside the bundle origin leaves it empty,
  // as "/" does once its slash is removed, and both ask for the start document. In other cases the
  // leading slash is dropped, since served_file adds its own.
  const std::string decoded = valid_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  return decoded.substr(1);
}

// Exact match on the key, and the first entry wins. The pointer refers into the bundle's own list.
const BundleFile* find_file(const PageBundle& bundle, std::string_view key) {
  const auto found = std::find_if(bundle.files.begin(), bundle.files.end(),
                                  [key](const BundleFile& file) { return file.key == key; });
  return found == bundle.files.end() ? nullptr : &*found;
}

// The first entry of the fallback order; "/index.html" answers what no file
// names.
const BundleFile* served_file(const PageBundle& bundle, const std::string& name) {
  // For "about" the keys are "/about", "/about.html", "/about/index.html" and "/index.html". An
  // unknown name therefore gets the start document, and null means that the bundle has none.
  for (const std::string& key :
       {"/" + name, "/" + name + ".html", "/" + name + "/index.html", std::string("/index.html")})
    if (const BundleFile* file = find_file(bundle, key)) return file;
  return nullptr;
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> data) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  const uint8_t* next_in = data.data();
  size_t available_in = data.size();
  while (true) {
    std::array<uint8_t, 16384> chunk;
    uint8_t* next_out = chunk.data();
    size_t available_out = chunk.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Taken over before the result is examined, because the next round reuses the chunk and the
    // last round may carry output too. All input is given at the start, so a decoder that asks for
    // more has met a cut stream and ends in the failure below.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // One stream, whole and alone: a cut stream or bytes after its end are
    // damage, not content.
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) return out;
    return std::nullopt;
  }
}

// --- Content policy ---------------------------------------------------------

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Directives keep the place where their name first appears, so the written
// policy reads like the configured one.
using Policy = std::vector<Directive>;

// Repeated spaces and empty directives are dropped. A repeated name takes the later sources at the
// earlier place: "a x; b y; a z" becomes "a z; b y".
Policy parse_policy(std::string_view text) {
  Policy policy;
  for (std::string_view piece : split(text, ';')) {
    std::vector<std::string> tokens;
    for (std::string_view token : split(trim(piece), ' '))
      if (!token.empty()) tokens.emplace_back(token);
    if (tokens.empty()) continue;
    Directive directive{tokens.front(), {tokens.begin() + 1, tokens.end()}};
    const auto same = std::find_if(policy.begin(), policy.end(),
                                   [&](const Directive& d) { return d.name == directive.name; });
    if (same != policy.end())
      *same = std::move(directive);
    else
      policy.push_back(std::move(directive));
  }
  return policy;
}

std::string write_policy(const Policy& policy) {
  std::string text;
  for (const Directive& directive : policy) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) text += " " + source;
  }
  return text;
}

// 8 bytes from the kernel's random source as a little-endian integer; nothing
// when the source fails, since a guessable nonce would admit any script.
std::optional<uint64_t> fresh_nonce() {
  std::array<unsigned char, 8> bytes{};
#ifdef _WIN32
  if (BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return std::nullopt;
  }
#else
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on until all 8 are filled.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    filled += static_cast<size_t>(got);
  }
#endif
  uint64_t value = 0;
  // Widened before the shift, since an int cannot be shifted by 32 or more. Bytes 1, 2 and then
  // zeros give 1 + 2 * 256 = 513.
  for (size_t i = 0; i < bytes.size(); ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

// Replaces every `placeholder` in `text` by a fresh nonce and admits them,
// with `digests`, in `directive_name` (steps 4 and 5). False when no nonce
// could be made.
bool extend_directive(std::string& text, Policy& policy, std::string_view placeholder,
                      std::string_view directive_name,
                      const std::vector<std::string_view>& digests) {
  // Each occurrence gets a nonce of its own, kept in text order. On failure `text` may already be
  // partly filled, so the caller must discard it.
  std::vector<uint64_t> nonces;
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at)) {
    const std::optional<uint64_t> nonce = fresh_nonce();
    if (!nonce) return false;
    const std::string decimal = std::to_string(*nonce);
    text.replace(at, placeholder.size(), decimal);
    at += decimal.size();
    nonces.push_back(*nonce);
  }
  // With nothing to admit the directive stays as configured and is not created if absent.
  if (nonces.empty() && digests.empty()) return true;

  auto directive = std::find_if(policy.begin(), policy.end(),
                                [&](const Directive& d) { return d.name == directive_name; });
  if (directive == policy.end())
    directive = policy.insert(policy.end(), Directive{std::string(directive_name), {}});
  std::vector<std::string>& sources = directive->sources;
  // A script-src or style-src replaces default-src for its kind of content, so a newly added one
  // without 'self' would shut out the bundle's own files.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
    sources.emplace_back("'self'");
  for (uint64_t nonce : nonces) sources.push_back("'nonce-" + std::to_string(nonce) + "'");
  for (std::string_view digest : digests) sources.emplace_back(digest);
  return true;
}

struct Document {
  std::string body;
  std::string policy;
};

// `key` only selects the digests; the text comes from `bytes`. Both directives are extended on the
// same text and policy, and a failure in either drops the whole document.
std::optional<Document> build_document(const PageBundle& bundle, const PolicySettings& settings,
                                       std::string_view key, std::string_view bytes) {
  std::string text = valid_utf8(bytes);
  Policy policy = parse_policy(settings.policy);
  std::vector<std::string_view> script_digests;
  std::vector<std::string_view> style_digests;
  for (const PolicyDigest& digest : document_digests(bundle, key))
    (digest.kind == DigestKind::Script ? script_digests : style_digests).push_back(digest.source);

  if (settings.extend_script_src &&
      !extend_directive(text, policy, "__SCRIPT_NONCE__", "script-src", script_digests))
    return std::nullopt;
  // Engines that know nonces and hashes ignore 'unsafe-inline' in a directive that lists one, so
  // an added style source also narrows what the configured policy allowed.
  if (settings.extend_style_src &&
      !extend_directive(text, policy, "__STYLE_NONCE__", "style-src", style_digests))
    return std::nullopt;
  return Document{std::move(text), write_policy(policy)};
}

window_shell::SchemeResponse server_error(std::string_view reason) {
  return window_shell::SchemeResponse{500, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(reason)};
}

}  // namespace

window_shell::SchemeResponse serve_bundle_request(const PageBundle& bundle, const PolicySettings& policy,
                              std::string_view prefix, std::string_view address,
                              std::string_view allow_origin) {
  const BundleFile* file = served_file(bundle, requested_name(prefix, address));
  if (!file) return server_error("The page bundle has no start document.\n");
  std::optional<std::string> bytes = brotli_decompress(file->brotli);
  if (!bytes) return server_error("A built-in page file is damaged.\n");

  window_shell::SchemeResponse response;
  response.headers = {{"Access-Control-Allow-Origin", std::string(allow_origin)},
                      {"Content-Type", std::string(file->content_type)}};
  // The stored key decides, not the address: "/about" answered by "/about.html" is still treated
  // as a document.
  if (!file->key.ends_with(".html")) {
    response.body = std::move(*bytes);
    return response;
  }
  std::optional<Document> document = build_document(bundle, policy, file->key, *bytes);
  if (!document) return server_error("No random numbers for the page's nonces.\n");
  response.headers.emplace_back("Content-Security-Policy", std::move(document->policy));
  response.body = std::move(document->body);
  return response;
}

// Unlike a request, this has no fallback, and a document comes with its placeholders unfilled. An
// unknown key and a damaged file both give nothing.
std::optional<std::string> bundle_file(const PageBundle& bundle, std::string_view key) {
  const BundleFile* file = find_file(bundle, key);
  if (!file) return std::nullopt;
  return brotli_decompress(file->brotli);
}

// The bundle-wide script digests come first and apply to any key; a key without an entry of its
// own gets just those.
std::vector<PolicyDigest> document_digests(const PageBundle& bundle, std::string_view key) {
  std::vector<PolicyDigest> digests(bundle.script_digests.begin(), bundle.script_digests.end());
  for (const DocumentDigests& document : bundle.documents)
    if (document.key == key) digests.insert(digests.end(), document.digests.begin(),
                                            document.digests.end());
  return digests;
}

}  // namespace lumaro
