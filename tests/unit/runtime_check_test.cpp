/*
 * Checks the notice shown when the web engine's runtime is absent: which language it is in and
 * what it says. A Windows language identifier or a POSIX-style locale is reduced to one of six
 * languages, with English for the rest. Language and platform then select the texts, which are
 * joined with a remedy for that platform. One test checks the layout for each combination, while
 * others pin exact words, since a layout check built from the same pieces cannot notice a wrong
 * word.
 */
#include "runtime_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace lumaro {
namespace {

using enum NoticeLanguage;
using enum NoticePlatform;

// Kept by hand: a language added to the enum is covered by the loops below once it is listed here
// too.
constexpr NoticeLanguage kAllLanguages[] = {English, German, Spanish, French, Italian, Portuguese};

TEST(RuntimeNoticeLanguage, FromLangidUsesOnlyThePrimaryLanguage) {
  // Masking with 0x3FF leaves the primary language: 0x0407 and 0x0C07 both give 0x007, German.
  // Identifiers such as 0x0408 and 0x040B, whose language has no translation, give English, and so
  // do 0x0000 and 0xFFFF.
  const std::pair<std::uint16_t, NoticeLanguage> cases[] = {
      {0x0407, German},     {0x0C07, German},     {0x0807, German},
      {0x0C0A, Spanish},    {0x040A, Spanish},    {0x580A, Spanish},
      {0x040C, French},     {0x0C0C, French},
      {0x0410, Italian},    {0x0810, Italian},
      {0x0416, Portuguese}, {0x0816, Portuguese},
      {0x0409, English},    {0x0809, English},
      {0x0408, English},    {0x040B, English},    {0x0804, English},
      {0x0000, English},    {0xFFFF, English},
      // Bits above the low ten are sublanguage, whatever their value.
      {0xFC07, German},
  };
  for (const auto& [langid, expected] : cases) {
    EXPECT_EQ(language_from_langid(langid), expected) << std::hex << langid;
  }
}

TEST(RuntimeNoticeLanguage, FromLocaleUsesOnlyThePrimarySubtag) {
  // The subtag runs to the first separator, so "es-419" gives "es" and "it.UTF-8" gives "it". It
  // is compared whole and without regard to case.
  const std::pair<std::string_view, NoticeLanguage> cases[] = {
      {"de_AT.UTF-8", German},   {"de", German},        {"DE_de", German},
      {"pt_BR", Portuguese},     {"pt_PT.UTF-8", Portuguese},
      {"es-419", Spanish},       {"es_ES@euro", Spanish},
      {"fr_CA.utf8@euro", French},
      {"it", Italian},           {"it.UTF-8", Italian},
      {"EN_gb", English},        {"en_US.UTF-8", English},
      {"el_GR", English},        {"fi", English},       {"zh_CN", English},
      {"C", English},            {"C.UTF-8", English},  {"POSIX", English}, {"", English},
      // A longer code that merely starts like one of ours is another language.
      {"deu", English},          {"itx_IT", English},   {"p", English},
  };
  for (const auto& [locale, expected] : cases) {
    EXPECT_EQ(language_from_locale(locale), expected) << '"' << locale << '"';
  }
}

TEST(RuntimeNoticeMessage, HasSentenceEmptyLineLeadInAndRemedyInEveryLanguage) {
  for (NoticePlatform platform : {Windows, Linux}) {
    for (NoticeLanguage language : kAllLanguages) {
      const NoticeText& text = notice_text(platform, language);
      const std::string expected = std::string(text.sentence) + "\n\n" + std::string(text.lead_in) + "\n" +
                                   std::string(notice_remedy(platform));
      const std::string message = notice_message(platform, language);
      SCOPED_TRACE(message);
      EXPECT_EQ(message, expected);
      EXPECT_FALSE(text.title.empty());
      EXPECT_FALSE(text.sentence.empty());
      EXPECT_FALSE(text.lead_in.empty());
      // A line break inside a piece would upset the layout of sentence, empty line, lead-in and
      // remedy.
      EXPECT_EQ(text.sentence.find('\n'), std::string_view::npos);
      EXPECT_EQ(text.lead_in.find('\n'), std::string_view::npos);
      EXPECT_NE(message.back(), '\n');
    }
  }
}

TEST(RuntimeNoticeMessage, WindowsTextsAreExact) {
  EXPECT_EQ(notice_message(Windows, English),
            "Lumaro requires the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n"
            "\n"
            "Download it from:\n"
            "https://go.microsoft.com/fwlink/p/?LinkId=2124703");
  // The literals are split after \xA9 because a hex escape takes in each hex digit that follows
  // it; the "c" of "cessite" would otherwise become part of the escape.
  EXPECT_EQ(notice_message(Windows, French),
            "Lumaro n\xC3\xA9" "cessite Microsoft Edge WebView2 Runtime, qui n'est pas install\xC3\xA9 sur cet "
            "ordinateur.\n"
            "\n"
            "T\xC3\xA9l\xC3\xA9" "chargez-le ici :\n"
            "https://go.microsoft.com/fwlink/p/?LinkId=2124703");
  EXPECT_EQ(notice_text(Windows, German).title, "Inkompatibler Computer");
  EXPECT_EQ(notice_text(Windows, German).sentence,
            "Lumaro ben\xC3\xB6tigt die Microsoft Edge WebView2 Runtime, die auf diesem Computer nicht "
            "installiert ist.");
  EXPECT_EQ(notice_text(Windows, German).lead_in, "Herunterladen unter:");
  EXPECT_EQ(notice_text(Windows, Portuguese).title, "Computador incompat\xC3\xADvel");
  EXPECT_EQ(notice_text(Windows, Spanish).lead_in, "Desc\xC3\xA1rgalo e inst\xC3\xA1lalo en:");
  EXPECT_EQ(notice_text(Windows, Italian).title, "Computer non compatibile");
}

TEST(RuntimeNoticeMessage, LinuxNamesWebKitGtkAndTheInstallCommand) {
  for (NoticeLanguage language : kAllLanguages) {
    const NoticeText& text = notice_text(Linux, language);
    const std::string message = notice_message(Linux, language);
    SCOPED_TRACE(message);
    // Titles are the same on both platforms; the sentence and the remedy are what differ.
    EXPECT_EQ(text.title, notice_text(Windows, language).title);
    EXPECT_NE(text.sentence.find("WebKitGTK"), std::string_view::npos);
    EXPECT_EQ(message.find("WebView2"), std::string::npos);
    // The command stands alone on the last line with nothing after it, so it can be copied as it
    // is.
    EXPECT_TRUE(message.ends_with("\nsudo apt install libwebkit2gtk-4.1-0"));
  }
  // French sets a space before the colon.
  EXPECT_TRUE(notice_text(Linux, French).lead_in.ends_with(" :"));
}

}  // namespace
}  // namespace lumaro
