/*
 * Checks how a bundle of Brotli-compressed page files is served under a custom scheme, and how the
 * generator program writes such a bundle as source. Most tests send an address through serve(),
 * then take the reply apart with header(), sources_of() and nonces_in_body(). The built-in bundle
 * is compared with the page files on disk, so it must have been generated from the current ones.
 * Policies, path mapping and damaged data that the built-in files cannot show use a TestBundle
 * filled in the test. PageBundleGen runs the real generator in a temporary folder and reads back
 * what it wrote.
 */
#include "page_bundle.h"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "enum_printers.h"

namespace lumaro {
namespace {

// The directive order matters: sources added to script-src and style-src must leave connect-src
// last. Several expected policies below spell this text out again, so a change here has to be
// repeated there.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self' ipc: https: http:";
// It has no slash at the end, so the address table can also try what follows the host directly,
// such as '?', '#' or more letters.
constexpr std::string_view kPrefix = "lumaro://localhost";
// Equal to the prefix but passed as a separate argument. SendsOnlyOriginTypeAndPolicyHeaders uses
// another origin to show that the two are not mixed up.
constexpr std::string_view kOrigin = "lumaro://localhost";

// For memory that GLib hands over and that g_free must release. The deleter is a function pointer,
// so it has to be passed to the constructor along with the memory.
template <typename T>
using GOwned = std::unique_ptr<T, decltype(&g_free)>;

// The default settings give just a policy and leave the remaining members of PolicySettings at
// their own defaults.
window_shell::SchemeResponse serve(const PageBundle& bundle, std::string_view address,
               PolicySettings settings = {kPolicy}) {
  return serve_bundle_request(bundle, settings, kPrefix, address, kOrigin);
}

// Returns the first exact, case-sensitive match. A missing header gives nullopt, which stays
// distinct from a header with an empty value.
std::optional<std::string> header(const window_shell::SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return std::nullopt;
}

// Reads without newline translation. A file that cannot be opened gives an empty string, so the
// mistake shows up as a failed comparison in the caller.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// following step reads the file. An existing file is replaced; the parent folder must already
// exist.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// "'sha256-" + Base64(SHA-256(bytes)) + "'", computed independently of the
// generator.
std::string sha256_source(std::string_view bytes) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(
      g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  std::array<guint8, 32> digest{};
  // Goes in as the capacity of the buffer and comes back as the digest length, which is then the
  // number of bytes to encode.
  gsize size = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &size);
  GOwned<gchar> base64(g_base64_encode(digest.data(), size), &g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

std::vector<unsigned char> brotli(std::string_view text) {
  // Starts with room for the worst case and shrinks to the real size after the call. Empty text
  // still compresses to at least one byte, unlike the zero stored bytes of the "nothing" damage
  // case.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
  size_t size = out.size();
  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns one.
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// Every source of `directive` in a written policy, in order.
std::vector<std::string> sources_of(std::string_view policy, std::string_view directive) {
  const std::string text(policy);
  // A directive counts at the start of the text or after "; ", and each source must follow exactly
  // one space. With "a 'self'; b x y", asking for b captures " x y". Text that is not normalized
  // this way would not match in full, so the spacing is tested too.
  const std::regex pattern("(?:^|; )" + std::string(directive) + "((?: [^ ;]+)*)");
  std::smatch match;
  // An absent directive and one without sources both give an empty list.
  if (!std::regex_search(text, match, pattern)) return {};
  std::vector<std::string> sources;
  std::istringstream words(match[1].str());
  for (std::string word; words >> word;) sources.push_back(word);
  return sources;
}

// Collects the values in document order, which lets a test pair the n-th attribute with the n-th
// nonce. A placeholder left in place would be collected as well.
std::vector<std::string> nonces_in_body(const std::string& body) {
  std::vector<std::string> nonces;
  // The iterators keep pointing to this regex and to the body, so both must outlive the loop.
  const std::regex pattern("nonce=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), pattern);
       it != std::sregex_iterator(); ++it)
    nonces.push_back((*it)[1].str());
  return nonces;
}

// Nonces differ on every serving, so they are blanked before a whole policy is compared. The
// quotes and the 'nonce-' part keep digits in digest sources untouched.
std::string without_nonces(const std::string& policy) {
  return std::regex_replace(policy, std::regex("'nonce-[0-9]+'"), "'nonce-N'");
}

// A bundle made in the test, for cases that the built-in one cannot show.
// The stored bytes are given as they are, so damaged data can be stored too.
class TestBundle {
 public:
  struct Entry {
    // A view, so the text of the key must outlive the bundle. The tests pass string literals.
    std::string_view key;
    std::vector<unsigned char> stored;
  };

  explicit TestBundle(std::vector<Entry> entries, std::vector<PolicyDigest> script_digests = {},
                      std::vector<PolicyDigest> index_digests = {})
      : entries_(std::move(entries)),
        script_digests_(std::move(script_digests)),
        index_digests_(std::move(index_digests)) {
    for (const Entry& entry : entries_) {
      // Anything that does not end in .html or .svg counts as a script, including keys without an
      // extension such as "/end%".
      const std::string_view type = entry.key.ends_with(".html")  ? "text/html"
                                    : entry.key.ends_with(".svg") ? "image/svg+xml"
                                                                  : "text/javascript";
      files_.push_back({entry.key, type, entry.stored});
    }
    // The document digests belong to /index.html alone, even when the list is empty. Other HTML
    // keys get no entry, which DocumentDigestsFollowTheGlobalOnes relies on for /other.html.
    documents_.push_back({"/index.html", index_digests_});
    // Built last, once files_ and documents_ are complete. Files or documents added after this
    // point could be missing from bundle_.
    bundle_ = {files_, script_digests_, documents_};
  }
  // A copy would hold a bundle_ built from another object's members. Declaring these also removes
  // the implicit move, so a TestBundle stays where it was made.
  TestBundle(const TestBundle&) = delete;
  TestBundle& operator=(const TestBundle&) = delete;

  // The reference points into this object, so the TestBundle must be kept in a variable for as
  // long as the bundle is used.
  const PageBundle& bundle() const { return bundle_; }

 private:
  std::vector<Entry> entries_;
  std::vector<PolicyDigest> script_digests_;
  std::vector<PolicyDigest> index_digests_;
  std::vector<BundleFile> files_;
  std::vector<DocumentDigests> documents_;
  PageBundle bundle_;
};

struct PageFileCase {
  std::string_view key;
  std::string_view content_type;
};

// The size is compared with the built-in bundle, so a page file added to the bundle needs a row
// here. The keys also name the files below the shell folder.
constexpr std::array<PageFileCase, 4> kPageFiles{{
    {"/index.html", "text/html"},
    {"/logo.svg", "image/svg+xml"},
    {"/domains.js", "text/javascript"},
    {"/boot.js", "text/javascript"},
}};

// LUMARO_SOURCE_DIR has to be defined by the build as a string literal with the source folder.
std::filesystem::path shell_folder() { return std::filesystem::path(LUMARO_SOURCE_DIR) / "shell"; }

// --- The built-in bundle ------------------------------------------------------

TEST(PageBundleBuiltIn, HoldsTheExactBytesOfThePageFiles) {
  const PageBundle& bundle = built_in_page_bundle();
  ASSERT_EQ(bundle.files.size(), kPageFiles.size());
  for (const PageFileCase& file : kPageFiles) {
    SCOPED_TRACE(file.key);
    // substr(1) drops the leading slash. Joining a folder with an absolute path such as
    // "/logo.svg" would discard the folder.
    EXPECT_EQ(bundle_file(bundle, file.key), read_file(shell_folder() / file.key.substr(1)));
  }
  // bundle_file takes exact keys: the case and the leading slash count, and there is no fallback
  // to /index.html as there is when an address is served.
  EXPECT_EQ(bundle_file(bundle, "/INDEX.HTML"), std::nullopt);
  EXPECT_EQ(bundle_file(bundle, "index.html"), std::nullopt);
  EXPECT_EQ(bundle_file(bundle, "/missing.js"), std::nullopt);
}

TEST(PageBundleBuiltIn, DigestsTheScriptsBootFirst) {
  const std::vector<PolicyDigest> digests =
      document_digests(built_in_page_bundle(), "/index.html");
  // Stops the test here on a wrong count, because the next lines index into the list.
  ASSERT_EQ(digests.size(), 2u);
  // Hashes the file on disk, so a bundle generated from older scripts fails here. boot.js comes
  // first although kPageFiles lists it after domains.js.
  EXPECT_EQ(digests[0].source, sha256_source(read_file(shell_folder() / "boot.js")));
  EXPECT_EQ(digests[1].source, sha256_source(read_file(shell_folder() / "domains.js")));
  for (const PolicyDigest& digest : digests) {
    EXPECT_EQ(digest.kind, DigestKind::Script);
    // 8 characters for "'sha256-", 44 for the Base64 of 32 bytes and 1 for the closing quote make
    // 53.
    EXPECT_EQ(digest.source.size(), 53u);
  }
}

// --- Which file answers an address ------------------------------------------

TEST(PageBundleServing, AnswersEveryAddressWithAFile) {
  struct Case {
    std::string_view address;
    std::string_view served_key;
  };
  // The path ends at the first '?' or '#', whichever comes first, and is then decoded.
  // "/boot.js//" loses one slash and becomes "/boot.js/", which is no key, so the index document
  // answers. An unknown path is therefore a 200 and not a 404.
  const Case cases[] = {
      {"lumaro://localhost", "/index.html"},
      {"lumaro://localhost/", "/index.html"},
      {"lumaro://localhost/index", "/index.html"},
      {"lumaro://localhost/index.html", "/index.html"},
      {"lumaro://localhost/does/not/exist.png", "/index.html"},
      {"lumaro://localhost/logo.svg?v=2#top", "/logo.svg"},
      {"lumaro://localhost/logo.svg#top?v=2", "/logo.svg"},
      {"lumaro://localhost/domains.js?next=/boot.js", "/domains.js"},
      {"lumaro://localhost?/boot.js", "/index.html"},
      {"lumaro://localhost#/boot.js", "/index.html"},
      {"lumaro://localhost/boot.js/", "/boot.js"},
      {"lumaro://localhost/boot.js//", "/index.html"},  // only one slash is dropped
      {"lumaro://localhost/%62oot.js", "/boot.js"},
      {"lumaro://localhost/%62oot.js?%3F", "/boot.js"},
      {"lumaro://localhost/Boot.js", "/index.html"},  // keys are case-sensitive
      {"lumaro://localhost/%ff", "/index.html"},
      // Without the prefix the path counts as empty.
      {"", "/index.html"},
      {"/boot.js", "/index.html"},
      {"http://example.com/boot.js", "/index.html"},
      {"LUMARO://LOCALHOST/boot.js", "/index.html"},
      {"lumaro://localhost.example/boot.js", "/index.html"},
      {"lumaro://localhostxboot.js", "/index.html"},
  };
  const PageBundle& bundle = built_in_page_bundle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const window_shell::SchemeResponse response = serve(bundle, c.address);
    EXPECT_EQ(response.status, 200);
    // The result is dereferenced without a check, so every served_key in the table must be a key
    // of kPageFiles.
    const auto file = std::find_if(kPageFiles.begin(), kPageFiles.end(),
                                   [&](const PageFileCase& f) { return f.key == c.served_key; });
    EXPECT_EQ(header(response, "Content-Type"), file->content_type);
    // The index body holds a fresh nonce and cannot equal the stored text, so its policy header
    // identifies it. The other files are compared byte for byte.
    if (c.served_key == "/index.html")
      EXPECT_TRUE(header(response, "Content-Security-Policy"));
    else
      EXPECT_EQ(response.body, bundle_file(bundle, c.served_key));
  }
}

TEST(PageBundleServing, SendsOnlyOriginTypeAndPolicyHeaders) {
  for (const PageFileCase& file : kPageFiles) {
    SCOPED_TRACE(file.key);
    // Calls the function directly to pass an origin that differs from the prefix. The reply must
    // repeat this origin, not one derived from the address.
    const window_shell::SchemeResponse response = serve_bundle_request(built_in_page_bundle(), {kPolicy}, kPrefix,
                                                   std::string(kPrefix) + std::string(file.key),
                                                   "http://origin.example");
    // A multiset keeps duplicates, so a header sent twice fails the comparison as well.
    std::multiset<std::string> names;
    for (const auto& entry : response.headers) names.insert(entry.first);
    std::multiset<std::string> expected{"Access-Control-Allow-Origin", "Content-Type"};
    if (file.key == "/index.html") expected.insert("Content-Security-Policy");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "http://origin.example");
    EXPECT_EQ(header(response, "Content-Type"), file.content_type);
  }
}

TEST(PageBundleServing, MapsPercentEncodedPathsToKeys) {
  struct Case {
    std::string_view path;
    std::string_view served_key;
  };
  // Decoding happens once: "/%25zz" becomes "/%zz" and stops there. An incomplete or non-hex
  // escape stays as written, and bytes that are not UTF-8 become U+FFFD. If the decoded path is no
  // key, the .html and /index.html forms are tried: "/about" finds "/about.html", "/docs" finds
  // "/docs/index.html".
  const Case cases[] = {
      {"/caf%C3%A9.js", "/café.js"},
      {"/caf%c3%a9.js", "/café.js"},
      {"/%ff.js", "/\uFFFD.js"},  // not UTF-8
      {"/%C3.js", "/\uFFFD.js"},  // a cut sequence
      {"/100%zz.js", "/100%zz.js"},
      {"/100%.js", "/100%.js"},
      {"/end%4", "/end%4"},
      {"/end%", "/end%"},
      {"/%25zz", "/%zz"},
      {"/docs%2Findex.html", "/docs/index.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
  };
  // Each file contains its own key as text, so the body tells which file answered. A path that
  // wrongly falls back returns "/index.html" with status 200, and only the body shows the mistake.
  std::vector<TestBundle::Entry> entries{{"/index.html", brotli("/index.html")}};
  // Several paths lead to the same key, for example three to /docs/index.html, and each key is
  // stored just once.
  for (const Case& c : cases)
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const TestBundle::Entry& e) { return e.key == c.served_key; }))
      entries.push_back({c.served_key, brotli(c.served_key)});
  const TestBundle fixture(std::move(entries));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const window_shell::SchemeResponse response = serve(fixture.bundle(), std::string(kPrefix) + std::string(c.path));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.served_key);
  }
}

TEST(PageBundleServing, ServesOtherFilesUnchanged) {
  const PageBundle& bundle = built_in_page_bundle();
  for (std::string_view key : {"/logo.svg", "/domains.js", "/boot.js"}) {
    SCOPED_TRACE(key);
    const std::string address = std::string(kPrefix) + std::string(key);
    const window_shell::SchemeResponse first = serve(bundle, address);
    const window_shell::SchemeResponse second = serve(bundle, address);
    EXPECT_EQ(first.body, read_file(shell_folder() / key.substr(1)));
    // Nonces belong to the document, so two servings of any other file must agree in body and
    // headers.
    EXPECT_EQ(first.body, second.body);
    EXPECT_EQ(first.headers, second.headers);
  }
}

// --- The splash document and its policy ---------------------------------------

TEST(PageBundleDocument, StyleNonceIsFreshAndMatchesThePolicy) {
  const PageBundle& bundle = built_in_page_bundle();
  std::set<std::string> seen;
  for (int serving = 0; serving < 2; ++serving) {
    const window_shell::SchemeResponse response = serve(bundle, "lumaro://localhost/");
    const std::string policy = header(response, "Content-Security-Policy").value_or("");
    EXPECT_EQ(response.body.find("__STYLE_NONCE__"), std::string::npos);
    EXPECT_EQ(response.body.find("__SCRIPT_NONCE__"), std::string::npos);

    const std::vector<std::string> nonces = nonces_in_body(response.body);
    // The built-in page has a single nonce attribute. The style-src check below shows that it is a
    // style nonce.
    ASSERT_EQ(nonces.size(), 1u);
    const std::string& nonce = nonces[0];
    // A decimal number without leading zeros, at most 20 digits long, which is the length of the
    // largest unsigned 64-bit value, 18446744073709551615.
    EXPECT_TRUE(std::regex_match(nonce, std::regex("0|[1-9][0-9]{0,19}"))) << nonce;
    // The nonce is appended after the configured sources and takes none of them away.
    EXPECT_EQ(sources_of(policy, "style-src"),
              (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + nonce + "'"}));
    seen.insert(nonce);

    EXPECT_EQ(sources_of(policy, "default-src"), std::vector<std::string>{"'self'"});
    EXPECT_EQ(sources_of(policy, "connect-src"),
              (std::vector<std::string>{"'self'", "ipc:", "https:", "http:"}));
  }
  EXPECT_EQ(seen.size(), 2u) << "two servings got the same nonce";
}

TEST(PageBundleDocument, ScriptSrcAdmitsTheServedScripts) {
  const PageBundle& bundle = built_in_page_bundle();
  const window_shell::SchemeResponse document = serve(bundle, "lumaro://localhost/index.html");
  // Hashes the bodies as served, not the files on disk, so the policy is proven to match the bytes
  // a page would receive.
  const std::string boot = serve(bundle, "lumaro://localhost/boot.js").body;
  const std::string domains = serve(bundle, "lumaro://localhost/domains.js").body;
  EXPECT_EQ(sources_of(header(document, "Content-Security-Policy").value_or(""), "script-src"),
            (std::vector<std::string>{"'self'", sha256_source(boot), sha256_source(domains)}));
}

TEST(PageBundleDocument, ConcurrentServingsGetTheirOwnNonces) {
  constexpr int kThreads = 8;
  constexpr int kServings = 25;
  // Each thread appends to its own list, so no lock is needed. The lists are read only after all
  // threads have been joined.
  std::array<std::vector<std::string>, kThreads> nonces;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&nonces, t] {
      for (int i = 0; i < kServings; ++i) {
        const window_shell::SchemeResponse response = serve(built_in_page_bundle(), "lumaro://localhost/");
        const std::vector<std::string> body = nonces_in_body(response.body);
        const std::vector<std::string> style =
            sources_of(header(response, "Content-Security-Policy").value_or(""), "style-src");
        // A serving whose body and policy disagree is left out of the list, and the size check
        // after the join turns that gap into a failure. The empty() test has to come before
        // back().
        if (body.size() == 1 && !style.empty() && style.back() == "'nonce-" + body[0] + "'")
          nonces[t].push_back(body[0]);
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const auto& list : nonces) {
    EXPECT_EQ(list.size(), size_t{kServings});
    distinct.insert(list.begin(), list.end());
  }
  // 8 threads with 25 servings each must give 200 different nonces; one value shared between two
  // servings makes the set smaller.
  EXPECT_EQ(distinct.size(), size_t{kThreads * kServings});
}

TEST(PageBundlePolicy, ExtendsTheConfiguredPolicy) {
  // The cases use designated initializers, which must follow the order of these members. Fields
  // left out keep the defaults given here.
  struct Case {
    std::string_view name;
    std::string_view policy;
    std::string_view html;
    bool extend_script = true;
    bool extend_style = true;
    std::vector<PolicyDigest> document_digests{};
    std::string_view expected_policy;  // nonces written as 'nonce-N'
    std::string_view expected_body;    // nonces written as N
  };
  // A repeated directive keeps its first position but takes the sources of the last one:
  // "script-src 'none'; default-src 'self'; script-src https:" starts with "script-src https:".
  // 'self' is added where it is lacking, then nonces, then digests. Missing directives go to the
  // end, script-src before style-src, and style-src is not created when there is nothing to put in
  // it. With an extension switched off, its directive and its placeholders stay as they are.
  const Case cases[] = {
      {.name = "configured",
       .policy = kPolicy,
       .html = "<style nonce=\"__STYLE_NONCE__\">",
       .expected_policy = "default-src 'self'; script-src 'self' 'sha256-B' 'sha256-D'; "
                          "style-src 'self' 'unsafe-inline' 'nonce-N'; "
                          "connect-src 'self' ipc: https: http:",
       .expected_body = "<style nonce=\"N\">"},
      {.name = "later duplicate replaces earlier",
       .policy = "script-src 'none'; default-src 'self'; script-src https:",
       .html = "<p>",
       .expected_policy = "script-src https: 'self' 'sha256-B' 'sha256-D'; default-src 'self'",
       .expected_body = "<p>"},
      {.name = "extra white space and empty pieces",
       .policy = "  default-src   'self'\t;; ; script-src 'self'  ;",
       .html = "",
       .expected_policy = "default-src 'self'; script-src 'self' 'sha256-B' 'sha256-D'",
       .expected_body = ""},
      {.name = "missing directives are created",
       .policy = "default-src 'none'",
       .html = "<style nonce=\"__STYLE_NONCE__\">",
       .expected_policy = "default-src 'none'; script-src 'self' 'sha256-B' 'sha256-D'; "
                          "style-src 'self' 'nonce-N'",
       .expected_body = "<style nonce=\"N\">"},
      {.name = "empty policy",
       .policy = "",
       .html = "",
       .expected_policy = "script-src 'self' 'sha256-B' 'sha256-D'",
       .expected_body = ""},
      {.name = "directive without sources",
       .policy = "upgrade-insecure-requests; default-src 'self'",
       .html = "",
       .expected_policy =
           "upgrade-insecure-requests; default-src 'self'; script-src 'self' 'sha256-B' 'sha256-D'",
       .expected_body = ""},
      {.name = "script extension off",
       .policy = kPolicy,
       .html = "<script nonce=\"__SCRIPT_NONCE__\"><style nonce=\"__STYLE_NONCE__\">",
       .extend_script = false,
       .expected_policy = "default-src 'self'; script-src 'self'; "
                          "style-src 'self' 'unsafe-inline' 'nonce-N'; "
                          "connect-src 'self' ipc: https: http:",
       .expected_body = "<script nonce=\"__SCRIPT_NONCE__\"><style nonce=\"N\">"},
      {.name = "style extension off",
       .policy = kPolicy,
       .html = "<style nonce=\"__STYLE_NONCE__\">",
       .extend_style = false,
       .expected_policy = "default-src 'self'; script-src 'self' 'sha256-B' 'sha256-D'; "
                          "style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: https: http:",
       .expected_body = "<style nonce=\"__STYLE_NONCE__\">"},
      {.name = "script nonces come before the digests",
       .policy = "script-src 'self'",
       .html = "<script nonce=\"__SCRIPT_NONCE__\"></script><script nonce=\"__SCRIPT_NONCE__\">",
       .expected_policy = "script-src 'self' 'nonce-N' 'nonce-N' 'sha256-B' 'sha256-D'",
       .expected_body = "<script nonce=\"N\"></script><script nonce=\"N\">"},
      {.name = "placeholders anywhere in the text",
       .policy = "",
       .html = "a __STYLE_NONCE__ b x__STYLE_NONCE__x",
       .expected_policy = "script-src 'self' 'sha256-B' 'sha256-D'; "
                          "style-src 'self' 'nonce-N' 'nonce-N'",
       .expected_body = "a N b xNx"},
      {.name = "document digests by kind",
       .policy = kPolicy,
       .html = "",
       .document_digests = {{DigestKind::Style, "'sha256-S'"}, {DigestKind::Script, "'sha256-I'"}},
       .expected_policy = "default-src 'self'; script-src 'self' 'sha256-B' 'sha256-D' "
                          "'sha256-I'; style-src 'self' 'unsafe-inline' 'sha256-S'; "
                          "connect-src 'self' ipc: https: http:",
       .expected_body = ""},
      {.name = "invalid UTF-8 becomes U+FFFD",
       .policy = "script-src 'self'",
       .html = "caf\xe9 \xff\xfe!",
       .expected_policy = "script-src 'self' 'sha256-B' 'sha256-D'",
       .expected_body = "caf\uFFFD \uFFFD\uFFFD!"},
      {.name = "NUL is valid UTF-8",
       .policy = "script-src 'self'",
       .html = std::string_view("a\0b", 3),
       .expected_policy = "script-src 'self' 'sha256-B' 'sha256-D'",
       .expected_body = std::string_view("a\0b", 3)},
  };
  // Short texts in place of real hashes keep the expected policies readable. They must reach the
  // header unchanged and in this order.
  const std::vector<PolicyDigest> script_digests{{DigestKind::Script, "'sha256-B'"},
                                                 {DigestKind::Script, "'sha256-D'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestBundle fixture({{"/index.html", brotli(c.html)}}, script_digests,
                             c.document_digests);
    const window_shell::SchemeResponse response = serve(fixture.bundle(), "lumaro://localhost/",
                                    {c.policy, c.extend_script, c.extend_style});
    // "?" equals none of the expected policies, so a missing header fails with a visible value.
    EXPECT_EQ(without_nonces(header(response, "Content-Security-Policy").value_or("?")),
              c.expected_policy);
    // Replaces every run of digits, not just nonces, so the html of a case must not contain digits
    // of its own.
    EXPECT_EQ(std::regex_replace(response.body, std::regex("[0-9]+"), "N"), c.expected_body);
  }
}

TEST(PageBundlePolicy, NoncesFollowTheirOrderOfOccurrence) {
  // Has no digests, so the script-src list below holds nothing but 'self' and the nonces.
  const TestBundle fixture({{"/index.html",
                             brotli("<script nonce=\"__SCRIPT_NONCE__\"></script>"
                                    "<style nonce=\"__STYLE_NONCE__\"></style>"
                                    "<script nonce=\"__SCRIPT_NONCE__\"></script>")}});
  const window_shell::SchemeResponse response = serve(fixture.bundle(), "lumaro://localhost/");
  const std::vector<std::string> nonces = nonces_in_body(response.body);
  ASSERT_EQ(nonces.size(), 3u);
  // Each placeholder gets its own nonce, even two of the same kind in one document.
  EXPECT_EQ(std::set<std::string>(nonces.begin(), nonces.end()).size(), 3u);
  const std::string policy = header(response, "Content-Security-Policy").value_or("");
  // The first and third attributes belong to scripts and the second to the style, so indexes 0 and
  // 2 go to script-src and 1 to style-src.
  EXPECT_EQ(sources_of(policy, "script-src"),
            (std::vector<std::string>{"'self'", "'nonce-" + nonces[0] + "'",
                                      "'nonce-" + nonces[2] + "'"}));
  EXPECT_EQ(sources_of(policy, "style-src"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + nonces[1] + "'"}));
}

TEST(PageBundlePolicy, DocumentDigestsFollowTheGlobalOnes) {
  const TestBundle fixture({{"/index.html", brotli("")}, {"/other.html", brotli("")}},
                           {{DigestKind::Script, "'sha256-B'"}, {DigestKind::Script, "'sha256-D'"}},
                           {{DigestKind::Style, "'sha256-S'"}});
  // document_digests returns both kinds in one list, global ones first. Sorting them by kind into
  // the directives happens when the policy is written.
  const auto sources = [&](std::string_view key) {
    std::vector<std::string_view> list;
    for (const PolicyDigest& digest : document_digests(fixture.bundle(), key))
      list.push_back(digest.source);
    return list;
  };
  EXPECT_EQ(sources("/index.html"),
            (std::vector<std::string_view>{"'sha256-B'", "'sha256-D'", "'sha256-S'"}));
  EXPECT_EQ(sources("/other.html"), (std::vector<std::string_view>{"'sha256-B'", "'sha256-D'"}));
}

// --- Damaged data -------------------------------------------------------------

TEST(PageBundleDamage, AStoredFileThatDoesNotDecompressIsAServerError) {
  std::string long_text;
  // The numbers vary, so the text does not shrink to a few bytes and half of its stream is a real
  // cut in the data.
  for (int i = 0; i < 2000; ++i) long_text += std::to_string(i * 7919) + ",";
  std::vector<unsigned char> cut = brotli(long_text);
  cut.resize(cut.size() / 2);
  std::vector<unsigned char> trailing = brotli("var x;");
  // The stream itself is complete here. The extra byte after its end must still count as damage.
  trailing.push_back(0);

  struct Case {
    std::string_view name;
    std::vector<unsigned char> stored;
  };
  const Case cases[] = {
      {"garbage", {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01, 0x02, 0x03}},
      {"cut stream", cut},
      {"bytes after the stream", trailing},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sound index document sits beside the damaged script. This shows that the damage is
    // reported as a 500 and not hidden by the fallback, and that the index is still served.
    const TestBundle damaged_script({{"/index.html", brotli("<p>")}, {"/boot.js", c.stored}});
    const window_shell::SchemeResponse script = serve(damaged_script.bundle(), "lumaro://localhost/boot.js");
    EXPECT_EQ(script.status, 500);
    EXPECT_EQ(header(script, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(script.body.empty());
    // nullopt stands for a file that does not decompress as well as for an unknown key.
    EXPECT_EQ(bundle_file(damaged_script.bundle(), "/boot.js"), std::nullopt);
    EXPECT_EQ(serve(damaged_script.bundle(), "lumaro://localhost/").status, 200);

    const TestBundle damaged_document({{"/index.html", c.stored}});
    // The unknown path falls back to /index.html, which is itself damaged here, so no file is left
    // to answer with.
    EXPECT_EQ(serve(damaged_document.bundle(), "lumaro://localhost/anything").status, 500);
  }
}

// --- The generator ------------------------------------------------------------

class PageBundleGen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The build puts every program in one folder.
    generator_ = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bundle_gen";
    // Skipping returns from SetUp at once and the test body does not run, but TearDown still does,
    // with folder_ empty.
    if (!std::filesystem::exists(generator_)) GTEST_SKIP() << "no " << generator_;
    GOwned<gchar> folder(g_dir_make_tmp("page_bundle_XXXXXX", nullptr), &g_free);
    // g_dir_make_tmp returns null when it fails, and assigning that to folder_ would be undefined.
    ASSERT_TRUE(folder);
    folder_ = folder.get();
    std::filesystem::create_directory(folder_ / "shell");
    // Small fixed contents let a test hash the same literals. The two script texts are repeated in
    // WritesTheSameSourceForTheSameFiles and must stay equal.
    write_file(folder_ / "shell/index.html", "<style nonce=\"__STYLE_NONCE__\"></style>");
    write_file(folder_ / "shell/logo.svg", "<svg/>");
    write_file(folder_ / "shell/domains.js", "var __DOMAINS__ = [];");
    write_file(folder_ / "shell/boot.js", "(function () {})();");
  }
  void TearDown() override {
    // folder_ is empty when SetUp stopped before creating it, and then there is nothing to remove.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  struct Run {
    int exit_status;
    std::string errors;
  };
  // Runs the generator on the shell folder and waits for it to end. Its standard output is
  // dropped, and its error output is kept for the caller.
  Run generate(const std::filesystem::path& output) {
    const std::string shell = (folder_ / "shell").string();
    const std::string out = output.string();
    // The array must end with a null pointer. It points into shell and out, which are named
    // variables so that they live until the call returns.
    const char* argv[] = {generator_.c_str(), shell.c_str(), out.c_str(), nullptr};
    gchar* errors = nullptr;
    gint wait_status = 0;
    const gboolean spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                          G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                                          &errors, &wait_status, nullptr);
    // Takes ownership after the call, because g_spawn_sync writes the raw pointer. It stays null
    // if nothing was captured, and the return below turns that into an empty string.
    GOwned<gchar> owned_errors(errors, &g_free);
    EXPECT_TRUE(spawned);
    // wait_status is in the form that waitpid gives, so the macros must unpack it. A program ended
    // by a signal has no exit code and is reported as -1.
    return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1,
            errors ? std::string(errors) : std::string()};
  }

  std::filesystem::path generator_;
  std::filesystem::path folder_;
};

TEST_F(PageBundleGen, WritesTheSameSourceForTheSameFiles) {
  ASSERT_EQ(generate(folder_ / "first.cpp").exit_status, 0);
  // The folder "out" does not exist yet, so the generator has to create it. The equal results also
  // show that the output path does not end up in the source.
  ASSERT_EQ(generate(folder_ / "out/second.cpp").exit_status, 0);
  const std::string source = read_file(folder_ / "first.cpp");
  EXPECT_EQ(source, read_file(folder_ / "out/second.cpp"));
  // Compares the positions of the two digests in the text: boot.js must come before domains.js,
  // the order that the built-in bundle is tested for.
  const size_t boot = source.find(sha256_source("(function () {})();"));
  const size_t domains = source.find(sha256_source("var __DOMAINS__ = [];"));
  EXPECT_NE(boot, std::string::npos);
  EXPECT_NE(domains, std::string::npos);
  EXPECT_LT(boot, domains);
  // No temporary file may remain next to the output after a successful run.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "first.cpp.tmp"));
}

TEST_F(PageBundleGen, AMissingPageFileFailsAndKeepsThePreviousSource) {
  // Puts a known text in the place of the output, so that any write by the failing run can be
  // seen.
  write_file(folder_ / "out.cpp", "previous");
  std::filesystem::remove(folder_ / "shell/boot.js");
  const Run run = generate(folder_ / "out.cpp");
  EXPECT_NE(run.exit_status, 0);
  // The message must name the missing file; a failure for some other reason would not pass here.
  EXPECT_NE(run.errors.find("boot.js"), std::string::npos) << run.errors;
  EXPECT_EQ(read_file(folder_ / "out.cpp"), "previous");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.cpp.tmp"));
}

}  // namespace
}  // namespace lumaro
