#include <gtest/gtest.h>

#include <string>

#include "window_shell/download_name.h"

namespace lumaro::window_shell {
namespace {

TEST(DownloadName, CutsTheServersNameDownToASafeBaseName) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  const Case cases[] = {
      {"channels.m3u", "channels.m3u"},
      {"../../.bashrc", "bashrc"},                  // no path, no hidden file
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\me\\evil.bat", "evil.bat"},      // Windows separators too
      {"folder/", "download"},                      // nothing after the last separator
      {".", "download"},
      {"..", "download"},
      {"...hidden..", "hidden"},                    // trailing dots: Windows drops them silently
      {"  spaced name.txt  ", "spaced name.txt"},
      {"", "download"},
      {"line\nbreak\r\t.txt", "linebreak.txt"},     // control characters
      {std::string("nul\0byte.txt", 12), "nulbyte.txt"},
      {"bell\x7f.txt", "bell.txt"},
      {"\xc2\x85next.txt", "next.txt"},             // C1 control, as UTF-8
      {"invoice\xe2\x80\xaetxt.exe", "invoicetxt.exe"},  // right-to-left override
      {"r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.pdf", "r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.pdf"},
      {"bad\xff\xfe.txt", "bad.txt"},               // not UTF-8
      {"over\xc0\xaflong\xed\xa0\x80.txt", "overlong.txt"},  // an overlong "/", a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.expected) << "suggested: " << c.suggested;
  }
}

TEST(DownloadName, LongNamesEndOnACharacterBoundaryWithin255Bytes) {
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "\xc3\xa9";  // 400 bytes of two-byte letters
  const std::string name = safe_download_name(long_name);
  EXPECT_EQ(name.size(), 254u);
  EXPECT_EQ(name, long_name.substr(0, 254));
  // A cut that ends on a space or a dot loses those too.
  EXPECT_EQ(safe_download_name(std::string(252, 'a') + " . x"), std::string(252, 'a'));
}

}  // namespace
}  // namespace lumaro::window_shell
