#pragma once
// The splash-page files built into the program, and how they are served.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window_shell/scheme.h"

namespace lumaro {

enum class DigestKind { Script, Style };

// A content-policy source such as "'sha256-...='", tagged with what it admits.
struct PolicyDigest {
  DigestKind kind;
  std::string_view source;
};

struct BundleFile {
  std::string_view key;           // "/index.html"
  std::string_view content_type;  // "text/html"
  std::span<const unsigned char> brotli;  // one Brotli stream, window 2^22
};

struct DocumentDigests {
  std::string_view key;
  std::span<const PolicyDigest> digests;  // inline scripts of that document
};

struct PageBundle {
  std::span<const BundleFile> files;
  std::span<const PolicyDigest> script_digests;  // boot.js first, then domains.js
  std::span<const DocumentDigests> documents;
};

// Generated from shell/ when the program is built, into a library of its
// own that only executables link (the test program links another).
const PageBundle& built_in_page_bundle();

// The configured content policy and whether serving may extend it.
struct PolicySettings {
  std::string_view policy;
  bool extend_script_src = true;
  bool extend_style_src = true;
};

// Answers one request to the bundle scheme. `prefix` is the scheme and the
// reserved local host ("lumaro://localhost"); `allow_origin` the origin with
// which the requesting window was created.
window_shell::SchemeResponse serve_bundle_request(const PageBundle& bundle, const PolicySettings& policy,
                              std::string_view prefix, std::string_view address,
                              std::string_view allow_origin);

// The decompressed bytes of one file, or nothing for a key not in the table
// (or a stored file that does not decompress).
std::optional<std::string> bundle_file(const PageBundle& bundle, std::string_view key);

// The global script digests followed by the document's own.
std::vector<PolicyDigest> document_digests(const PageBundle& bundle, std::string_view key);

}  // namespace lumaro
