/*
 * Checks the URL parser through tables of inputs, comparing the serialized URL, the origin, the
 * separate components or the error text. Successful parses mostly go through `expect_each`, which
 * takes the `Url` method to call as a member pointer, so the same loop serves `href` and `origin`.
 * Failures are compared by their exact reason. Further tests cover broken UTF-8 and very long
 * inputs, where overflow or running past the start of a path would show.
 */
#include "window_shell/url.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lumaro::window_shell {
namespace {

// Both views point at string literals, which live as long as the program, so the tables copy no
// text.
struct Case {
  std::string_view input;
  std::string_view expected;
};

// Parses each input, which must succeed, and compares `serialize` of the URL.
void expect_each(std::span<const Case> cases, std::string (Url::*serialize)() const) {
  for (const auto& [input, expected] : cases) {
    const auto url = parse_url(input);
    // A failed ASSERT returns from `expect_each` alone: the rest of that table is skipped, but the
    // calling test carries on.
    ASSERT_TRUE(url) << input << ": " << url.error();
    EXPECT_EQ(((*url).*serialize)(), expected) << input;
  }
}

TEST(UrlParse, SerializesTrickyInputs) {
  const Case cases[] = {
      // Scheme and host case, whitespace
      {"HTTP://Example.COM/TVZ10/", "http://example.com/TVZ10/"},
      {" \t http://a.com/ \x01\x1f", "http://a.com/"},
      {"ht\ttp://a\n.com/p\rath", "http://a.com/path"},
      {"http://a/ b ", "http://a/%20b"},
      // Default ports
      {"http://a:80/", "http://a/"},
      {"https://a:443", "https://a/"},
      {"ws://a:80/", "ws://a/"},
      {"wss://a:443/", "wss://a/"},
      {"ftp://a:21/", "ftp://a/"},
      {"https://a:80/", "https://a:80/"},
      {"sc://a:80/", "sc://a:80/"},
      {"http://a:0080/", "http://a/"},
      {"http://a:/", "http://a/"},
      {"http://a:65535/", "http://a:65535/"},
      // Slashes after a special scheme
      {"http:a.com", "http://a.com/"},
      {"http:\\\\a\\b\\c", "http://a/b/c"},
      {"https:////a.com/x", "https://a.com/x"},
      // Dot segments, also percent-encoded
      {"http://a/b/./c/../d", "http://a/b/d"},
      {"http://a/b/..", "http://a/"},
      {"http://a/../../..", "http://a/"},
      {"http://a/b/%2E%2e/c/%2e", "http://a/c/"},
      {"http://a/b/.%2e/c", "http://a/c"},
      {"http://a/b/...", "http://a/b/..."},
      {"http://a/b\\..\\c", "http://a/c"},
      {"sc://a/b/..\\c", "sc://a/b/..\\c"},  // a backslash separates only in special URLs
      {"sc:/a/..//p", "sc:/.//p"},
      {"sc:/..", "sc:/"},
      // Percent-encode sets: path, query, special query, fragment, userinfo
      {"http://a/ \"<>`{}|^", "http://a/%20%22%3C%3E%60%7B%7D|^"},
      {"http://a/?q= \"<>`{}'", "http://a/?q=%20%22%3C%3E`{}%27"},
      {"sc://a/?q='", "sc://a/?q='"},
      {"http://a/#f \"<>`'", "http://a/#f%20%22%3C%3E%60'"},
      {"http://a/%zz%41%", "http://a/%zz%41%"},
      {"http://a/é?é#é", "http://a/%C3%A9?%C3%A9#%C3%A9"},
      {"http://a/?a?b#c#d", "http://a/?a?b#c#d"},
      // Userinfo
      {"http://user:pass@a/", "http://user:pass@a/"},
      {"http://user:@a/", "http://user@a/"},
      {"http://:pass@a/", "http://:pass@a/"},
      {"http://@a/", "http://a/"},
      {"http://a@b@c/", "http://a%40b@c/"},
      {"http://user:pa:ss@a/", "http://user:pa%3Ass@a/"},
      {"http://u;s=r[]^|:p=w@a/", "http://u%3Bs%3Dr%5B%5D%5E%7C:p%3Dw@a/"},
      {"http://a\\b@c", "http://a/b@c"},
      // IPv4
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://1.65535/", "http://1.0.255.255/"},
      {"http://0x.0X/", "http://0.0.0.0/"},
      {"http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
      {"http://１２７.0.0.1/", "http://127.0.0.1/"},  // fullwidth digits
      {"http://1.2.3.4x/", "http://1.2.3.4x/"},  // does not end in a number
      {"sc://127.1/", "sc://127.1/"},  // opaque hosts are never addresses
      // IPv6: the first longest zero run compressed, embedded IPv4
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[::]/", "http://[::]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[1:0:0:2:0:0:3:0]/", "http://[1::2:0:0:3:0]/"},
      {"http://[1:0:2:0:3:0:4:0]/", "http://[1:0:2:0:3:0:4:0]/"},
      {"http://[ABCD:EF01:0001::]/", "http://[abcd:ef01:1::]/"},
      {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
      {"http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:102:304]/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"sc://[::1]/", "sc://[::1]/"},
      // IDNA
      {"http://ü.com/", "http://xn--tda.com/"},
      {"http://ÜBER.de/", "http://xn--ber-goa.de/"},
      {"http://XN--TDA.COM/", "http://xn--tda.com/"},
      {"http://%C3%BC.com/", "http://xn--tda.com/"},
      {"http://faß.de/", "http://xn--fa-hia.de/"},  // non-transitional: ß stays
      {"http://example。com/", "http://example.com/"},  // ideographic full stop
      {"http://a\u00ADb.com/", "http://ab.com/"},  // soft hyphen is ignored
      {"http://-x.ab--c.ü/", "http://-x.ab--c.xn--tda/"},
      {"sc://ü/", "sc://%C3%BC/"},
      // Opaque paths
      {"mailto:User@Example.COM?subject=Hi There#x",
       "mailto:User@Example.COM?subject=Hi%20There#x"},
      {"javascript:alert(1) #x", "javascript:alert(1) #x"},
      {"sc:\x01\x7Fé", "sc:%01%7F%C3%A9"},
      {"sc:", "sc:"},
      {"sc:\\a", "sc:\\a"},
      // Hosts of non-special URLs
      {"sc://", "sc://"},
      {"sc:///x", "sc:///x"},
      {"sc://a", "sc://a"},
      {"sc://a%20b/", "sc://a%20b/"},
      // File URLs
      {"file:///C:/x", "file:///C:/x"},
      {"file://C|/x", "file:///C:/x"},
      {"file:c:\\foo\\bar", "file:///c:/foo/bar"},
      {"file:///C:/../..", "file:///C:/"},
      {"file:/C|/../x", "file:///C:/x"},
      {"file:///x/C|/", "file:///x/C|/"},
      {"file://LOCALHOST/x", "file:///x"},
      {"file://host/share", "file://host/share"},
      {"file:", "file:///"},
      {"file:x?q#f", "file:///x?q#f"},
      {"file:////x", "file:////x"},
      // The site address of the splash page
      {"http://mirror-17.example.net/tvz10/", "http://mirror-17.example.net/tvz10/"},
  };
  expect_each(cases, &Url::href);
}

TEST(UrlParse, FailsWithAShortReason) {
  // Several rows sit just past a limit: port 65536 is one above the 16-bit maximum, and 4294967296
  // is 2^32, one above the largest IPv4 address. "foo.0x" counts as an address because its last
  // label is a number, and then fails on "foo"; 09 fails because 9 is no octal digit. Six pieces
  // plus an IPv4 tail make eight, so seven plus a tail are too many. File URLs have no userinfo or
  // port, which leaves "@" and ":" as forbidden characters in the host. The byte 0x7F is written
  // as \177 because a hex escape would also take in the "b" after it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"example.com", "relative URL without a base"},
      {"example.com/tvz10/", "relative URL without a base"},
      {"", "relative URL without a base"},
      {" \t\n", "relative URL without a base"},
      {"//example.com/", "relative URL without a base"},
      {"1http://a/", "relative URL without a base"},
      {"http://", "empty host"},
      {"http:", "empty host"},
      {"http://user@/", "empty host"},
      {"http://:80/", "empty host"},
      {"sc://:80/", "empty host"},
      {"sc://user@", "empty host"},
      {"http://a:65536/", "invalid port number"},
      {"http://a:99999999999999999999/", "invalid port number"},
      {"http://a:8 0/", "invalid port number"},
      {"http://a:-1/", "invalid port number"},
      {"http://4294967296/", "invalid IPv4 address"},
      {"http://256.0.0.1/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://1..2/", "invalid IPv4 address"},
      {"http://09/", "invalid IPv4 address"},
      {"http://foo.0x/", "invalid IPv4 address"},
      {"http://999999999999999999999999/", "invalid IPv4 address"},
      {"http://[::1", "invalid IPv6 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7]/", "invalid IPv6 address"},
      {"http://[12345::]/", "invalid IPv6 address"},
      {"http://[::1.2.3]/", "invalid IPv6 address"},
      {"http://[::01.2.3.4]/", "invalid IPv6 address"},
      {"http://[::1.2.3.256]/", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", "invalid IPv6 address"},
      {"http://[::1]x/", "invalid IPv6 address"},
      {"http://[]/", "invalid IPv6 address"},
      {"http://xn--a.com/", "invalid international domain name"},
      {"http://a\u200Cb.com/", "invalid international domain name"},  // ZWNJ out of context
      {"http://\u00AD/", "invalid international domain name"},  // maps to nothing
      {"http://a b/", "invalid domain character"},
      {"http://a<b/", "invalid domain character"},
      {"http://a%b/", "invalid domain character"},
      {"http://a%20b/", "invalid domain character"},
      {"http://a\177b/", "invalid domain character"},
      {"http://％41.com/", "invalid domain character"},  // fullwidth % maps to %
      {"sc://a b/", "invalid domain character"},
      {"sc://a^b/", "invalid domain character"},
      {"file://u@host/x", "invalid domain character"},
      {"file://host:80/x", "invalid domain character"},
  };
  for (const auto& [input, error] : cases) {
    const auto url = parse_url(input);
    // The message is evaluated only when the assertion fails, that is, when there is a URL to
    // print.
    ASSERT_FALSE(url) << input << " gave " << url->href();
    EXPECT_EQ(url.error(), error) << input;
  }
}

TEST(UrlParse, SplitsIntoComponents) {
  // The last "@" ends the userinfo, so the password is "p@ss" and its own "@" is encoded as %40.
  // The existing %65 is kept, not decoded to "e".
  const auto url = parse_url("HTTPS://us%65r:p@ss@Host.Example:8443/a/./b?q=1#frag");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "us%65r");
  EXPECT_EQ(url->password, "p%40ss");
  EXPECT_EQ(url->host, "host.example");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");

  // Absent and empty are not the same.
  const auto bare = parse_url("sc:x");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->host, std::nullopt);
  EXPECT_EQ(bare->port, std::nullopt);
  EXPECT_EQ(bare->query, std::nullopt);
  EXPECT_EQ(bare->fragment, std::nullopt);
  const auto empty = parse_url("http://a/?#");
  ASSERT_TRUE(empty);
  // The "?" and "#" are present with nothing after them, so both components exist and are empty.
  // The delimiters are not part of the stored text.
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
}

TEST(UrlParse, ReadsInvalidUtf8AsReplacementCharacters) {
  // A cut-short but valid prefix becomes one U+FFFD, while bytes that cannot begin or continue a
  // sequence are replaced one by one: C0 is never a lead byte, and A0 may not follow ED. In the F0
  // 9F 98 row the "x" ends the sequence and is kept. The last row gives its length, 9 + 1 + 1 =
  // 11, because a view made from the bare literal would stop at the NUL.
  const Case cases[] = {
      {"http://a/\xFF", "http://a/%EF%BF%BD"},
      {"http://a/\xE2\x82", "http://a/%EF%BF%BD"},              // cut short: one U+FFFD
      {"http://a/\xC0\x80", "http://a/%EF%BF%BD%EF%BF%BD"},     // overlong: two
      {"http://a/\xED\xA0\x80", "http://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // surrogate
      {"http://a/\xF0\x9F\x98x", "http://a/%EF%BF%BDx"},
      {"http://a/?\x80#\x80", "http://a/?%EF%BF%BD#%EF%BF%BD"},
      {std::string_view("http://a/\0x", 11), "http://a/%00x"},
  };
  expect_each(cases, &Url::href);
  // U+FFFD is not allowed in a domain, from raw bytes or percent-decoded.
  EXPECT_FALSE(parse_url("http://\xFF.com/"));
  EXPECT_FALSE(parse_url("http://%FF.com/"));
}

TEST(UrlParse, KeepsLongAndDeepInputsInBounds) {
  // 2^20 characters, about a million, must come back unchanged.
  const std::string long_path = "http://a/" + std::string(1 << 20, 'x');
  EXPECT_EQ(parse_url(long_path)->href(), long_path);

  std::string deep = "http://a";
  // The path is already empty at the first "..", so none of the 100000 has a segment to remove and
  // the result stays at the root.
  for (int i = 0; i < 100000; ++i) deep += "/..";
  EXPECT_EQ(parse_url(deep)->href(), "http://a/");

  // The number must not wrap while its digits are read, or the remainder could pass for a valid
  // address.
  EXPECT_EQ(parse_url("http://" + std::string(100000, '1') + "/").error(), "invalid IPv4 address");
  EXPECT_EQ(parse_url("http://[" + std::string(100000, ':') + "]/").error(),
            "invalid IPv6 address");
  // Leading zeros do not count towards the port limit: the value is still 80, the default for
  // http, so it is dropped.
  EXPECT_EQ(parse_url("http://a:" + std::string(100000, '0') + "80/")->href(), "http://a/");
  // Only the failure is checked here, not its reason.
  EXPECT_FALSE(parse_url("http://" + std::string(100000, '\xFF') + "/"));
  // A Unicode label far past what DNS allows is refused, not converted.
  std::string long_label;
  // "ü" is two bytes in UTF-8, so the label grows to 200000 bytes.
  for (int i = 0; i < 100000; ++i) long_label += "ü";
  EXPECT_EQ(parse_url("http://" + long_label + "/").error(), "invalid international domain name");
}

TEST(UrlOrigin, IsATupleForNetworkSchemesAndNullOtherwise) {
  // The tuple is scheme, host and port, with a default port left out: 80 vanishes for http, but 1
  // stays for wss. Userinfo, path, query and fragment are dropped. A blob URL takes the origin of
  // the URL in its path if that is https, as here; an inner file or blob URL gives "null".
  const Case cases[] = {
      {"http://Example.com:80/tvz10/", "http://example.com"},
      {"https://u:p@a.com:8443/x?y#z", "https://a.com:8443"},
      {"ws://a/", "ws://a"},
      {"wss://[::1]:1/", "wss://[::1]:1"},
      {"ftp://a/", "ftp://a"},
      {"http://ü.com/", "http://xn--tda.com"},
      {"file:///x", "null"},
      {"file://host/x", "null"},
      {"sc://a/", "null"},
      {"mailto:a@b", "null"},
      {"javascript:alert(1)", "null"},
      {"blob:https://a.com:8443/uuid", "https://a.com:8443"},
      {"blob:file:///x", "null"},
      {"blob:blob:https://a/", "null"},
  };
  expect_each(cases, &Url::origin);
}

}  // namespace
}  // namespace lumaro::window_shell
