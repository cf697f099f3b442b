/*
 * Turns text into a Url of normalized parts, and writes one back as an address or an origin.
 * parse_url decodes and trims the input, takes off the scheme, the fragment and the query, and
 * hands the rest to parse_hierarchy, which fills in credentials, host, port and path through the
 * authority, host and path helpers. Whether the scheme is in the special table steers the later
 * steps: which separators count, how the host is read and what gets encoded. The helpers share no
 * state beyond the Url passed down to them, which parse_url drops when a step fails.
 */
#include "window_shell/url.h"

#include <algorithm>
#include <array>
#include <vector>

#include "window_shell/idna.h"

// The URL Standard's basic URL parser, for absolute input only. Without a base
// and a state override its state machine reduces to a few straight steps: the
// first "?" after the scheme starts the query and the first "#" the fragment,
// so the input is cut there first and the rest parsed part by part.
//
// Input is decoded into code points once (invalid UTF-8 becomes U+FFFD), and
// every step walks its part once: parsing is linear in the input.

namespace lumaro::window_shell {
namespace {

using CodePoints = std::u32string;
using CodePointView = std::u32string_view;

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEnd = 0x110000;  // past the last code point; never in the input

// --- UTF-8 -------------------------------------------------------------------

// The Encoding Standard's UTF-8 decoder: each maximal invalid subpart turns
// into one U+FFFD, as a browser decodes it.
CodePoints decode_utf8(std::string_view bytes) {
  // Works as a small state machine: `needed` is the number of continuation bytes the lead byte
  // promised, `seen` how many have come. The bytes E2 82 41 give U+FFFD for the broken pair, then
  // "A".
  CodePoints out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int needed = 0;
  int seen = 0;
  // The range allowed for the next byte. Some lead bytes narrow it for their first continuation
  // byte, and it goes back to 80..BF straight after.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (byte <= 0x7F) {
        // C0 and C1 are left out of the lead bytes below because they could start only overlong
        // forms of ASCII.
        out.push_back(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // After E0 a lower byte would be an overlong form; after ED a higher one would encode a
        // surrogate. The output therefore holds no surrogates.
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
        code_point = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        // The same for four bytes: F0 rules out overlong forms, F4 anything above U+10FFFF.
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = byte & 0x07;
      } else {
        out.push_back(kReplacement);
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // The sequence broke off: replace it, then read this byte afresh.
      out.push_back(kReplacement);
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      // Cancels the loop's increment, so the same byte comes round again. As `needed` is now 0, it
      // is read as a lead byte and the loop still moves on.
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++seen == needed) {
      out.push_back(code_point);
      needed = seen = 0;
    }
  }
  // Input that ends inside a sequence yields one replacement for the whole unfinished part.
  if (needed != 0) out.push_back(kReplacement);
  return out;
}

// Expects a code point up to U+10FFFF, as decode_utf8 delivers. U+20AC, for example, takes the
// three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string to_utf8(CodePointView text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// --- Code point classes --------------------------------------------------------

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
// Call it for hex digits only: any other character gives a meaningless number, not an error.
int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(ascii_lower(c) - 'a') + 10;
}

// NUL is tested apart because the view made from the literal ends before its terminator and so
// cannot contain it.
bool is_forbidden_host_code_point(char32_t c) {
  return c == 0 || CodePointView(U"\t\n\r #/:<>?@[\\]^|").find(c) != CodePointView::npos;
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// --- Percent-encoding ------------------------------------------------------------

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The sets build on each other: SpecialQuery and Path extend Query, and Userinfo extends Path, so
// a change to Query reaches all three. "%" is in none of them, which lets escapes already in the
// input pass through without being encoded twice.
bool in_encode_set(char32_t c, EncodeSet set) {
  if (c <= 0x1F || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

// Encodes the UTF-8 bytes, not the code point: U+00E9 becomes "%C3%A9". What the set leaves alone
// is printable ASCII, so the plain cast loses nothing.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  append_utf8(bytes, c);
  for (unsigned char byte : bytes) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
}

std::string percent_encode(CodePointView text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_percent_encoded(out, c, set);
  return out;
}

// A "%" without two hex digits after it is kept as it stands. The result is raw bytes and need not
// be valid UTF-8, so parse_host decodes it again.
std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && is_ascii_hex_digit(bytes[i + 1]) &&
        is_ascii_hex_digit(bytes[i + 2])) {
      out += static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2]));
      i += 2;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// --- Schemes ---------------------------------------------------------------------

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};

// Special schemes need a host (except "file"), accept "\" as a path separator and lose their
// default port when parsed. "file" has no default and takes its own route in parse_hierarchy.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
}};

// The comparison is exact, which is enough because take_scheme has already lower-cased the name.
// The pointer refers to the constant table and stays valid; null means the scheme is not special.
const SpecialScheme* find_special_scheme(std::string_view scheme) {
  for (const auto& special : kSpecialSchemes) {
    if (special.name == scheme) return &special;
  }
  return nullptr;
}

// The lower-cased scheme and what follows its ":", or nothing when the input
// does not start with one (it is then relative, and there is no base).
std::optional<std::string> take_scheme(CodePointView& input) {
  if (input.empty() || !is_ascii_alpha(input.front())) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char32_t c = input[i];
    if (c == ':') {
      // The caller's view moves past the colon only on success; on failure it is left as it was.
      input.remove_prefix(i + 1);
      return scheme;
    }
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') break;
    scheme += static_cast<char>(ascii_lower(c));
  }
  return std::nullopt;
}

// --- IPv4 ------------------------------------------------------------------------

// One part of an IPv4 address: decimal, octal after "0", hex after "0x".
// Values saturate just above 2^32, which is already too large for any part.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  // A bare "0x" passes with the value 0, since no digits are left to reject. A lone "0" is too
  // short for either prefix and is read as decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : part) {
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // Capping at every digit keeps the product far below 64 bits, however long the part is. The
    // cap lies above every limit parse_ipv4 checks, so a capped value is still refused there.
    value = std::min(value * radix + digit, kSaturated);
  }
  return value;
}

// There is at least one part, even for empty text, so callers may use back() freely. Adjacent dots
// give empty parts. The views point into `text`, which must outlive them.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Whether a domain is meant as an IPv4 address: its last label is a number.
bool ends_in_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  // One trailing dot is ignored, so "1.2.3.4." still counts as an address.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // A label of digits counts even where parse_ipv4_number would refuse it: "a.09" is no valid
  // octal, yet it must fail as an address and not pass as a domain.
  if (!last.empty() &&
      std::all_of(last.begin(), last.end(), [](char c) { return is_ascii_digit(c); })) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

Outcome<std::string> parse_ipv4(std::string_view domain) {
  const auto failure = Outcome<std::string>::failure("invalid IPv4 address");
  auto parts = split_on_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return failure;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return failure;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return failure;
  }
  // With n parts the last one covers 5 - n bytes: below 256 for four parts, below 65536 for three,
  // below 2^32 for one.
  const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return failure;
  std::uint64_t address = numbers.back();
  // The earlier parts go into the top bytes in order. For "1.2.3" that is 3 + (1 << 24) + (2 <<
  // 16).
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// --- IPv6 ------------------------------------------------------------------------

using Ipv6Address = std::array<std::uint16_t, 8>;

// Takes the text between the brackets. `piece` is the next slot to fill, and `compress`, once set,
// the slot right after the "::", which itself takes up at least one zero piece.
std::optional<Ipv6Address> parse_ipv6(CodePointView input) {
  Ipv6Address address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  // Reading past the end yields kEnd, which matches no digit or punctuation, so the look-ahead
  // below needs no bounds checks.
  const auto at = [&](std::size_t index) { return index < input.size() ? input[index] : kEnd; };

  if (at(i) == ':') {
    if (at(i + 1) != ':') return std::nullopt;
    i += 2;
    compress = ++piece;
  }
  while (at(i) != kEnd) {
    // Eight pieces are full but input is left.
    if (piece == 8) return std::nullopt;
    if (at(i) == ':') {
      // A second "::" would leave the length of both gaps open.
      if (compress) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(i))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits were read as hex; go back and read them again as decimal.
      i -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(i) != kEnd) {
        if (numbers_seen > 0) {
          if (at(i) != '.' || numbers_seen >= 4) return std::nullopt;
          ++i;
        }
        if (!is_ascii_digit(at(i))) return std::nullopt;
        std::optional<unsigned> number;
        while (is_ascii_digit(at(i))) {
          const unsigned digit = at(i) - '0';
          if (!number) {
            number = digit;
          } else if (*number == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            number = *number * 10 + digit;
          }
          if (*number > 255) return std::nullopt;
          ++i;
        }
        // Two decimal numbers share one piece: 192 and 168 give 192 * 256 + 168, or C0A8. The
        // piece therefore advances after the second and the fourth number.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(i) == ':') {
      ++i;
      // A single colon at the end, as in "1:", is refused. In "1::" another colon follows, which
      // the next round takes as the compression.
      if (at(i) == kEnd) return std::nullopt;
    } else if (at(i) != kEnd) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Move the pieces after "::" to the end; zeros fill the gap.
    std::size_t swaps = piece - *compress;
    // For "1::2:3", `compress` is 2, `piece` is 4 and there are two swaps: slot 3 goes to 7, then
    // slot 2 to 6, giving 1:0:0:0:0:0:2:3. Working from the end keeps overlapping moves from
    // overwriting pieces still to be moved.
    for (std::size_t last = 7; last != 0 && swaps > 0; --last, --swaps) {
      std::swap(address[last], address[*compress + swaps - 1]);
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 keeps a single zero piece from being compressed, and the strict comparison below
  // lets the first of two equally long runs win. For 2001:0:0:1:0:0:0:1 the second run is longer,
  // so the result is "2001:0:0:1::1".
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      compress = i;
      best_length = end - i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      // The piece before the run has already written its colon, so one more completes the "::". At
      // the start there is none yet.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (address[i] >> shift) & 0xF;
      // Skips leading zeros but keeps the last digit, so a zero piece prints as "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      out += kHex[digit];
    }
    if (i != 7) out += ':';
  }
  return out + "]";
}

// --- Domains -----------------------------------------------------------------------

bool is_label_separator(char32_t c) {
  // The full stops that UTS 46 maps to ".".
  return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61;
}

// Checked without regard to case, so that "XN--" labels also go through the conversion, not just
// the lower-casing.
bool starts_with_ace_prefix(CodePointView label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// UTS 46 ToASCII, non-transitional, without the STD3 and DNS length rules.
// ASCII labels without the "xn--" prefix only need lower-casing, which the
// standard itself allows, and it keeps libidn2's stricter hyphen rules away
// from them; every other label is converted on its own.
Outcome<std::string> domain_to_ascii(CodePointView domain) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < domain.size() && !is_label_separator(domain[end])) ++end;
    const CodePointView label = domain.substr(start, end - start);
    // An empty label counts as ASCII and passes through, so doubled dots and a trailing dot
    // survive in the result.
    const bool ascii = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
    if (ascii && !starts_with_ace_prefix(label)) {
      for (char32_t c : label) out += static_cast<char>(ascii_lower(c));
    } else {
      const auto converted = idna_to_ascii(to_utf8(label));
      if (!converted) return Outcome<std::string>::failure("invalid international domain name");
      out += *converted;
    }
    if (end == domain.size()) break;
    // Whichever full stop separated the labels, an ASCII dot is written.
    out += '.';
    start = end + 1;
  }
  if (out.empty()) return Outcome<std::string>::failure("invalid international domain name");
  return out;
}

// --- Hosts -------------------------------------------------------------------------

Outcome<std::string> parse_opaque_host(CodePointView input) {
  // Hosts of non-special schemes are neither percent-decoded nor lower-cased; "%" is allowed and
  // stays.
  if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) {
    return Outcome<std::string>::failure("invalid domain character");
  }
  return percent_encode(input, EncodeSet::C0Control);
}

// The serialized host: a domain, an IPv4 address, "[IPv6]" or an opaque host.
Outcome<std::string> parse_host(CodePointView input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return Outcome<std::string>::failure("invalid IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return Outcome<std::string>::failure("invalid IPv6 address");
    return serialize_ipv6(*address);
  }
  if (!special) return parse_opaque_host(input);

  // Escapes are resolved before any check, so "%65xample.com" becomes "example.com" and an escaped
  // "/" is refused like a plain one.
  const CodePoints domain = decode_utf8(percent_decode(to_utf8(input)));
  const auto is_forbidden_ascii = [](char32_t c) {
    return c < 0x80 && is_forbidden_domain_code_point(c);
  };
  if (std::any_of(domain.begin(), domain.end(), is_forbidden_ascii)) {
    return Outcome<std::string>::failure("invalid domain character");
  }
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  // UTS 46 maps some other characters onto forbidden ones (fullwidth "%").
  if (std::any_of(ascii->begin(), ascii->end(), is_forbidden_domain_code_point)) {
    return Outcome<std::string>::failure("invalid domain character");
  }
  // Tested on the converted name, so digits that IDNA maps to ASCII also lead to the IPv4 parser.
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// --- Authority and path ----------------------------------------------------------

bool is_path_separator(char32_t c, bool special) { return c == '/' || (special && c == '\\'); }

bool is_windows_drive_letter(CodePointView text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// Segments already stored have had "|" turned into ":", so this form is enough for them.
bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

// `lower` must be given in lower case, since only `text` is folded.
bool equals_ascii_case_insensitive(CodePointView text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

// Paths are not percent-decoded, so the escaped spellings of a dot have to be recognized as such.
bool is_single_dot_segment(CodePointView segment) {
  return equals_ascii_case_insensitive(segment, ".") ||
         equals_ascii_case_insensitive(segment, "%2e");
}

bool is_double_dot_segment(CodePointView segment) {
  for (std::string_view form : {"..", ".%2e", "%2e.", "%2e%2e"}) {
    if (equals_ascii_case_insensitive(segment, form)) return true;
  }
  return false;
}

// Userinfo, host and port from the text between "//" and the path. The last
// "@" ends the userinfo; the first ":" outside brackets starts the port.
Result parse_authority(CodePointView authority, const SpecialScheme* special, Url& url) {
  // For "a@b@c" the userinfo is "a@b" and the user name becomes "a%40b". Without a colon, `colon`
  // is npos and substr takes the whole text as the name.
  const std::size_t at_sign = authority.rfind('@');
  if (at_sign != CodePointView::npos) {
    const CodePointView userinfo = authority.substr(0, at_sign);
    const std::size_t colon = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, colon), EncodeSet::Userinfo);
    if (colon != CodePointView::npos) {
      url.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::Userinfo);
    }
    authority.remove_prefix(at_sign + 1);
    if (authority.empty()) return Result::failure("empty host");
  }

  std::size_t host_end = 0;
  bool inside_brackets = false;
  for (; host_end < authority.size(); ++host_end) {
    const char32_t c = authority[host_end];
    // The colons inside "[::1]" belong to the address.
    if (c == ':' && !inside_brackets) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  const CodePointView host = authority.substr(0, host_end);
  const bool has_port = host_end < authority.size();
  if (host.empty() && (has_port || special)) return Result::failure("empty host");
  auto parsed_host = parse_host(host, special != nullptr);
  if (!parsed_host) return Result::failure(parsed_host.error());
  url.host = std::move(*parsed_host);

  if (!has_port) return Done{};
  const CodePointView digits = authority.substr(host_end + 1);
  std::uint32_t port = 0;
  for (char32_t c : digits) {
    if (!is_ascii_digit(c)) return Result::failure("invalid port number");
    port = port * 10 + (c - '0');
    // Checked after each digit, so `port` cannot overflow however many digits follow. Leading
    // zeros do no harm: "00080" is 80.
    if (port > 65535) return Result::failure("invalid port number");
  }
  if (!digits.empty() && !(special && special->default_port == port)) {
    url.port = static_cast<std::uint16_t>(port);
  }
  return Done{};
}

// The path state over all of `input`: segments with "." and ".." resolved,
// and for file URLs a leading Windows drive letter that ".." cannot remove.
std::vector<std::string> parse_path_segments(CodePointView input, bool special, bool file) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < input.size() && !is_path_separator(input[end], special)) ++end;
    const CodePointView segment = input.substr(start, end - start);
    const bool last = end == input.size();
    if (is_double_dot_segment(segment)) {
      const bool keeps_drive =
          file && segments.size() == 1 && is_normalized_windows_drive_letter(segments[0]);
      // ".." at the root has nothing to remove and is ignored. For a file URL "C:/.." keeps the
      // drive.
      if (!segments.empty() && !keeps_drive) segments.pop_back();
      // A dot segment at the end still stands for a directory: "a/b/.." gives "a" and an empty
      // segment, which serializes as "/a/".
      if (last) segments.emplace_back();
    } else if (is_single_dot_segment(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded = percent_encode(segment, EncodeSet::Path);
      // The Path set leaves "|" alone, so the encoded text still has two characters and index 1 is
      // the separator.
      if (file && segments.empty() && is_windows_drive_letter(segment)) encoded[1] = ':';
      segments.push_back(std::move(encoded));
    }
    if (last) return segments;
    start = end + 1;
  }
}

// parse_path_segments returns at least one segment, so its paths begin with "/" even for empty
// input.
std::string serialize_path(const std::vector<std::string>& segments) {
  std::string out;
  for (const auto& segment : segments) out += '/' + segment;
  return out;
}

// The first separator opens the path and is no segment of its own. Only one is removed: "//a"
// keeps an empty first segment.
CodePointView without_leading_separator(CodePointView path, bool special) {
  if (!path.empty() && is_path_separator(path.front(), special)) path.remove_prefix(1);
  return path;
}

// Everything between "file:" and the query: an optional host after two
// slashes, then the path.
Result parse_file_hierarchy(CodePointView rest, Url& url) {
  url.host = "";
  const auto is_slash = [](CodePointView text) {
    return !text.empty() && is_path_separator(text.front(), true);
  };
  if (is_slash(rest)) {
    rest.remove_prefix(1);
    if (is_slash(rest)) {
      rest.remove_prefix(1);
      std::size_t host_end = 0;
      while (host_end < rest.size() && !is_path_separator(rest[host_end], true)) ++host_end;
      const CodePointView host = rest.substr(0, host_end);
      // "file://C:/x" names a drive, not a host.
      if (!is_windows_drive_letter(host)) {
        if (!host.empty()) {
          auto parsed = parse_host(host, true);
          if (!parsed) return Result::failure(parsed.error());
          // "localhost" means this machine and is stored as the empty host, so both spellings
          // compare equal.
          url.host = *parsed == "localhost" ? "" : std::move(*parsed);
        }
        // Skipped for a drive letter, which has to stay in `rest` to become the first path
        // segment.
        rest = without_leading_separator(rest.substr(host_end), true);
      }
    }
  }
  url.path = serialize_path(parse_path_segments(rest, true, true));
  return Done{};
}

// Everything between "scheme:" and the query.
Result parse_hierarchy(CodePointView rest, const SpecialScheme* special, Url& url) {
  if (special && special->name == "file") return parse_file_hierarchy(rest, url);
  const bool is_special = special != nullptr;
  if (is_special) {
    // Any run of slashes and backslashes leads to the authority.
    while (!rest.empty() && is_path_separator(rest.front(), true)) rest.remove_prefix(1);
  } else if (rest.starts_with(U"//")) {
    rest.remove_prefix(2);
  } else if (rest.starts_with(U"/")) {
    // One slash and no authority: the path is still split into segments and its dots resolved,
    // unlike the opaque path below.
    url.path = serialize_path(parse_path_segments(rest.substr(1), false, false));
    return Done{};
  } else {
    url.path = percent_encode(rest, EncodeSet::C0Control);  // an opaque path
    return Done{};
  }

  std::size_t authority_end = 0;
  while (authority_end < rest.size() && !is_path_separator(rest[authority_end], is_special)) {
    ++authority_end;
  }
  if (const auto status = parse_authority(rest.substr(0, authority_end), special, url); !status) {
    return status;
  }
  const CodePointView path = rest.substr(authority_end);
  if (is_special || !path.empty()) {
    url.path = serialize_path(
        parse_path_segments(without_leading_separator(path, is_special), is_special, false));
  }
  return Done{};
}

// Control characters and spaces go only at the ends, but tabs and line breaks go everywhere, even
// inside the scheme. Spaces in the middle stay and are left to the later steps.
CodePoints without_surrounding_and_inner_whitespace(CodePointView input) {
  const auto is_c0_or_space = [](char32_t c) { return c <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  CodePoints out;
  out.reserve(input.size());
  for (char32_t c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

Outcome<Url> parse_url(std::string_view input) {
  // `rest` and the views cut from it point into `text`, so it has to live until the parse is done.
  const CodePoints text = without_surrounding_and_inner_whitespace(decode_utf8(input));
  CodePointView rest = text;
  auto scheme = take_scheme(rest);
  if (!scheme) return Outcome<Url>::failure("relative URL without a base");

  Url url;
  url.scheme = std::move(*scheme);
  const SpecialScheme* special = find_special_scheme(url.scheme);

  // The fragment is cut off before the query, so a "?" after the "#" stays part of the fragment.
  const std::size_t hash = rest.find('#');
  if (hash != CodePointView::npos) {
    url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::Fragment);
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != CodePointView::npos) {
    url.query = percent_encode(rest.substr(question + 1),
                               special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    rest = rest.substr(0, question);
  }
  if (const auto status = parse_hierarchy(rest, special, url); !status) {
    return Outcome<Url>::failure(status.error());
  }
  return url;
}

// Tells a missing part from an empty one: a set but empty query still writes its "?", and an empty
// host its "//". Credentials appear only along with a host.
std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (path.starts_with("//")) {
    // "foo:/.//p" has no host and the path "//p"; written plainly, "p" would become the host.
    out += "/.";  // so that the path is not read back as an authority
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  constexpr std::string_view kTupleOriginSchemes[] = {"http", "https", "ws", "wss", "ftp"};
  if (host && std::ranges::find(kTupleOriginSchemes, scheme) != std::end(kTupleOriginSchemes)) {
    return scheme + "://" + *host + (port ? ":" + std::to_string(*port) : "");
  }
  if (scheme == "blob") {
    // A blob URL carries the origin of the http(s) document that made it.
    const auto inner = parse_url(path);
    // The inner scheme must be http or https, so the call goes one level deep at most; a blob
    // inside a blob gives "null".
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
  }
  return "null";
}

}  // namespace lumaro::window_shell
