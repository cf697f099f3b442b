/*
 * Gates the program on its web engine and, when that is missing, tells the user in their own
 * language what to install. check_web_engine_runtime asks the platform layer for the engine first;
 * a failure leads on to the platform and language, which together select one row of constant text.
 * The two language_from functions do the reduction for the platform layer, one from a Windows
 * language id and one from a locale name, and both fall back to English. Nothing here keeps state
 * between calls.
 */
#include "runtime_check.h"

#include <array>
#include <cctype>

#include "platform/platform.h"

namespace lumaro {
namespace {

// Rows follow the order of NoticeLanguage.
constexpr std::array<NoticeText, 6> kWindowsTexts{{
    {"Incompatible computer",
     "Lumaro requires the Microsoft Edge WebView2 Runtime, which is not installed on this computer.",
     "Download it from:"},
    {"Inkompatibler Computer",
     "Lumaro benötigt die Microsoft Edge WebView2 Runtime, die auf diesem Computer nicht installiert "
     "ist.",
     "Herunterladen unter:"},
    {"Equipo incompatible",
     "Lumaro necesita Microsoft Edge WebView2 Runtime, que no está instalado en este equipo.",
     "Descárgalo e instálalo en:"},
    {"Ordinateur incompatible",
     "Lumaro nécessite Microsoft Edge WebView2 Runtime, qui n'est pas installé sur cet ordinateur.",
     "Téléchargez-le ici :"},
    {"Computer non compatibile",
     "Lumaro richiede Microsoft Edge WebView2 Runtime, che non è installato su questo computer.",
     "Scaricalo da:"},
    {"Computador incompatível",
     "O Lumaro precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.",
     "Baixe e instale em:"},
}};

// On Linux the engine comes from the distribution, so the notice gives the
// command that installs it rather than a download address.
constexpr std::array<NoticeText, 6> kLinuxTexts{{
    {"Incompatible computer",
     "Lumaro requires the WebKitGTK web engine, which is not installed on this computer.",
     "Install it with:"},
    {"Inkompatibler Computer",
     "Lumaro benötigt die Web-Engine WebKitGTK, die auf diesem Computer nicht installiert ist.",
     "Installieren mit:"},
    {"Equipo incompatible",
     "Lumaro necesita el motor web WebKitGTK, que no está instalado en este equipo.",
     "Instálalo con:"},
    {"Ordinateur incompatible",
     "Lumaro nécessite le moteur web WebKitGTK, qui n'est pas installé sur cet ordinateur.",
     "Installez-le avec :"},
    {"Computer non compatibile",
     "Lumaro richiede il motore web WebKitGTK, che non è installato su questo computer.",
     "Installalo con:"},
    {"Computador incompatível",
     "O Lumaro precisa do mecanismo web WebKitGTK, que não está instalado neste computador.",
     "Instale com:"},
}};

constexpr std::string_view kWebView2DownloadAddress = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
constexpr std::string_view kWebKitInstallCommand = "sudo apt install libwebkit2gtk-4.1-0";

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  // The loop below indexes b by a's length, so unequal lengths have to leave here.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, hence the casts: a plain char may
    // be signed, and a locale may hold non-ASCII bytes.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

NoticeLanguage language_from_langid(std::uint16_t langid) {
  // The mask drops the sublanguage bits: Austrian German, 0x0C07, becomes 0x07 and gets the German
  // text.
  switch (langid & 0x3FF) {
    case 0x07: return NoticeLanguage::German;
    case 0x0A: return NoticeLanguage::Spanish;
    case 0x0C: return NoticeLanguage::French;
    case 0x10: return NoticeLanguage::Italian;
    case 0x16: return NoticeLanguage::Portuguese;
    default: return NoticeLanguage::English;
  }
}

NoticeLanguage language_from_locale(std::string_view locale) {
  // Without a separator find_first_of gives npos and substr keeps the whole text. "pt-BR" is cut
  // to "pt"; "C" and the empty string match no code and end in English.
  const std::string_view primary = locale.substr(0, locale.find_first_of("_-.@"));
  constexpr std::pair<std::string_view, NoticeLanguage> kCodes[] = {
      {"de", NoticeLanguage::German},  {"es", NoticeLanguage::Spanish},
      {"fr", NoticeLanguage::French},  {"it", NoticeLanguage::Italian},
      {"pt", NoticeLanguage::Portuguese},
  };
  for (const auto& [code, language] : kCodes) {
    if (equals_ascii_nocase(primary, code)) return language;
  }
  return NoticeLanguage::English;
}

const NoticeText& notice_text(NoticePlatform platform, NoticeLanguage language) {
  const auto& table = platform == NoticePlatform::Windows ? kWindowsTexts : kLinuxTexts;
  // The enum value is the row number, with no range check: Italian is 4 and reads the fifth row. A
  // new language needs a row at the same position in both tables.
  return table[static_cast<std::size_t>(language)];
}

std::string_view notice_remedy(NoticePlatform platform) {
  return platform == NoticePlatform::Windows ? kWebView2DownloadAddress : kWebKitInstallCommand;
}

std::string notice_message(NoticePlatform platform, NoticeLanguage language) {
  const NoticeText& text = notice_text(platform, language);
  std::string message;
  message.append(text.sentence).append("\n\n").append(text.lead_in).append("\n");
  message.append(notice_remedy(platform));
  return message;
}

bool check_web_engine_runtime() {
  if (platform::web_engine_available()) return true;
  const NoticePlatform platform = platform::notice_platform();
  const NoticeLanguage language = platform::user_notice_language();
  // Blocks until the box is dismissed, so a caller that gets false can end the program without
  // cutting the notice short.
  platform::show_error_box(notice_text(platform, language).title, notice_message(platform, language));
  return false;
}

}  // namespace lumaro
