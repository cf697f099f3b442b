/*
 * Decides what follows when a page's web process dies, and builds the texts and HTML shown when
 * reloading stops or a page hangs. PageDeaths passes each death to one of two counters, chosen at
 * construction, and turns the answer into a step for the window. The notice functions pick a row
 * of a fixed table by locale, while own_page() fills an HTML template with JSON. Only the counters
 * keep state, and they take the time from the caller.
 */
#include "window_shell/recovery.h"

#include <nlohmann/json.hpp>

#include "window_shell/pages.h"  // generated from src/window_shell/pages/
#include "window_shell/url.h"

namespace lumaro::window_shell {

Recovery WebProcessDeaths::on_death(Clock::time_point now) {
  // Deaths at 0, 20 and 50 s: the third makes count_ 3, slot 0 holds 0 s, and 50 s is under the
  // minute, so it stops. At 0, 30 and 60 s it loads again, since exactly a minute is outside the
  // window. A stop clears nothing, so later deaths are still measured against the two before them.
  recent_[count_ % kLimit] = now;
  ++count_;
  // The oldest of the last three is in the slot that the next death takes.
  if (count_ >= kLimit && now - recent_[count_ % kLimit] < kWindow) return Recovery::Stop;
  return Recovery::LoadAgain;
}

std::optional<std::chrono::milliseconds> OwnPageDeaths::on_death(Clock::time_point now) {
  // last_ means nothing before the first death, hence the check of in_a_row_.
  if (in_a_row_ > 0 && now - last_ >= kQuiet) in_a_row_ = 0;
  last_ = now;
  // Deaths in quick succession give 0, 250, 500, 1000 and 2000 ms, then nothing. last_ has already
  // moved by then, so the quiet minute counts from the latest death, even one that was given up.
  if (in_a_row_ == kRestarts) return std::nullopt;
  const std::size_t restart = in_a_row_++;
  if (restart == 0) return std::chrono::milliseconds(0);
  return kFirstPause * (1 << (restart - 1));
}

PageDeaths::Decision PageDeaths::on_death(Clock::time_point now) {
  if (!own_pages_) {
    if (deaths_.on_death(now) == Recovery::Stop) return {Step::ShowStoppedPage};
    return {Step::LoadAgain};
  }
  const auto pause = own_page_deaths_.on_death(now);
  if (!pause) return {Step::GiveUpOwnPage};
  if (pause->count() == 0) return {Step::LoadAgain};
  return {Step::LoadAgainAfterPause, *pause};
}

namespace {

// The shell's notices in the six languages of the program's other notices.
enum Language { English, Portuguese, Spanish, French, German, Italian, kLanguages };

// Only the primary language of a locale or tag counts ("pt_BR.UTF-8", "de-AT").
Language language_of(std::string_view locale) {
  // The codes stand in the order of Language, as do the rows of both text tables: the index found
  // here selects the row.
  constexpr std::string_view kCodes[kLanguages] = {"en", "pt", "es", "fr", "de", "it"};
  std::string primary(locale.substr(0, locale.find_first_of("_-.@")));
  for (char& c : primary) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (int language = 0; language < kLanguages; ++language) {
    if (primary == kCodes[language]) return static_cast<Language>(language);
  }
  return English;
}

struct StoppedText {
  std::string_view text;
  std::string_view close;
};
constexpr StoppedText kOwnPageStopped[kLanguages] = {
    {"Lumaro cannot show its start page: the web engine stopped every time it opened it.", "Close"},
    {"O Lumaro n\u00e3o consegue mostrar a p\u00e1gina inicial: o motor web parou todas as vezes que a abriu.",
     "Fechar"},
    {"Lumaro no puede mostrar su p\u00e1gina de inicio: el motor web se detuvo cada vez que la abri\u00f3.",
     "Cerrar"},
    {"Lumaro ne peut pas afficher sa page d\u2019accueil : le moteur web s\u2019est arr\u00eat\u00e9 \u00e0 "
     "chaque ouverture.",
     "Fermer"},
    {"Lumaro kann seine Startseite nicht anzeigen: Die Web-Engine wurde bei jedem \u00d6ffnen beendet.",
     "Schlie\u00dfen"},
    {"Lumaro non riesce a mostrare la pagina iniziale: il motore web si \u00e8 fermato ogni volta che l\u2019ha "
     "aperta.",
     "Chiudi"},
};

// The host comes first in every language.
struct UnresponsiveText {
  std::string_view after_host;
  std::string_view wait;
  std::string_view reload;
};
// Each after_host brings its own leading space, because the host is put directly before it.
constexpr UnresponsiveText kUnresponsive[kLanguages] = {
    {" is not responding.", "Wait", "Reload"},
    {" n\u00e3o est\u00e1 respondendo.", "Aguardar", "Recarregar"},
    {" no responde.", "Esperar", "Recargar"},
    {" ne r\u00e9pond pas.", "Attendre", "Recharger"},
    {" reagiert nicht.", "Warten", "Neu laden"},
    {" non risponde.", "Attendi", "Ricarica"},
};

constexpr std::string_view kNoticePlaceholder = "__NOTICE__";

}  // namespace

Notice own_page_stopped_notice(std::string_view locale) {
  const StoppedText& text = kOwnPageStopped[language_of(locale)];
  return {std::string(text.text), {std::string(text.close)}};
}

Notice unresponsive_notice(std::string_view locale, std::string_view host) {
  const UnresponsiveText& text = kUnresponsive[language_of(locale)];
  std::string sentence(host);
  sentence.append(text.after_host);
  // The button order must match kWaitButton (0) and kReloadButton (1).
  return {std::move(sentence), {std::string(text.wait), std::string(text.reload)}};
}

std::string own_page(std::string_view problem, std::string_view host, std::string_view address) {
  const nlohmann::json notice{{"problem", problem}, {"host", host}, {"address", address}};
  // A script literal that cannot end the script element.
  std::string literal = notice.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // In JSON a '<' occurs only inside strings, where the escape reads back as the same character.
  for (std::size_t at = 0; (at = literal.find('<', at)) != std::string::npos;) {
    literal.replace(at, 1, "\\u003c");
  }
  std::string page(pages::notice_html);
  // The template must contain the placeholder, and only its first occurrence is filled.
  page.replace(page.find(kNoticePlaceholder), kNoticePlaceholder.size(), literal);
  return page;
}

std::string stopped_page(std::string_view address) {
  auto parsed = parse_url(address);
  // An address without a readable host still reaches the button, with the host left empty.
  return own_page("stopped", parsed && parsed->host ? *parsed->host : "", address);
}

}  // namespace lumaro::window_shell
