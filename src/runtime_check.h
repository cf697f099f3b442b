#pragma once
// The web-engine runtime check and the notice shown when the engine is missing.
#include <cstdint>
#include <string>
#include <string_view>

namespace lumaro {

enum class NoticeLanguage { English, German, Spanish, French, Italian, Portuguese };

// Windows names the WebView2 Runtime and its download address; Linux names
// WebKitGTK and the command that installs it.
enum class NoticePlatform { Windows, Linux };

struct NoticeText {
  std::string_view title;
  std::string_view sentence;
  std::string_view lead_in;
};

// A Windows language id (LANGID): only its primary language (low 10 bits) counts.
NoticeLanguage language_from_langid(std::uint16_t langid);

// A POSIX locale or language tag ("de_AT.UTF-8", "pt-BR", "C", ""): only the
// primary language counts.
NoticeLanguage language_from_locale(std::string_view locale);

const NoticeText& notice_text(NoticePlatform platform, NoticeLanguage language);

// The last line of the notice: the download address on Windows, the install
// command on Linux.
std::string_view notice_remedy(NoticePlatform platform);

// The sentence, an empty line, the lead-in and the address (or install
// command) on a line of its own; no line feed after it.
std::string notice_message(NoticePlatform platform, NoticeLanguage language);

// Answers whether the web engine is present. When it is not, the notice has
// been shown in the user's language and dismissed before this returns.
bool check_web_engine_runtime();

}  // namespace lumaro
