/*
 * Checks that CSS colours keep a decimal point under a locale that prints a comma. The fixture
 * builds that locale in a temporary folder, switches the process to it, and afterwards restores
 * the locale and environment for later tests.
 */
#include "window_shell/css_color.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

// A locale that writes decimals with a comma, made for the test alone
// (the machine need not have it generated): glibc reads LOCPATH at each
// setlocale.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/lumaro-locale-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    const std::string make = "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef could not make de_DE.UTF-8 (no locales data)";
    const char* old = std::getenv("LOCPATH");
    // Copied, since the setenv below may invalidate the pointer from getenv.
    old_locpath_ = old ? old : "";
    had_locpath_ = old != nullptr;
    setenv("LOCPATH", dir_.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    if (had_locpath_) setenv("LOCPATH", old_locpath_.c_str(), 1); else unsetenv("LOCPATH");
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
  std::string old_locpath_;
  // Tells an unset LOCPATH from an empty one, which old_locpath_ alone cannot.
  bool had_locpath_ = false;
};

TEST_F(CommaLocale, ColoursKeepTheirDecimalPoint) {
  // Proves the locale is in force; otherwise the colour checks would pass without testing
  // anything.
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.3f", 0.5);
  ASSERT_STREQ(printed, "0,500") << "the locale writes a decimal comma, as German does";
  EXPECT_EQ(css_color({2, 31, 6, 255}), "rgba(2,31,6,1.000)");
  // Alpha is scaled to 0..1 with three decimals: 128 / 255 = 0.50196, printed as 0.502.
  EXPECT_EQ(css_color({255, 255, 255, 128}), "rgba(255,255,255,0.502)");
  EXPECT_EQ(css_color({0, 0, 0, 0}), "rgba(0,0,0,0.000)");
}

}  // namespace
}  // namespace lumaro::window_shell
