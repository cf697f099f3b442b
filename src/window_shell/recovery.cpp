#include "window_shell/recovery.h"

#include <nlohmann/json.hpp>

namespace lumaro::window_shell {

Recovery WebProcessDeaths::on_death(Clock::time_point now) {
  recent_[count_ % kLimit] = now;
  ++count_;
  // The oldest of the last three is in the slot that the next death takes.
  if (count_ >= kLimit && now - recent_[count_ % kLimit] < kWindow) return Recovery::Stop;
  return Recovery::LoadAgain;
}

namespace {

// The page picks its language as the splash does; English is the fallback.
constexpr std::string_view kStoppedPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Lumaro</title>
<style>
html,body{margin:0;height:100%;background:#021f06;color:#fff;font:16px system-ui,sans-serif}
body{display:flex;flex-direction:column;align-items:center;justify-content:center;gap:24px}
p{margin:0;font-size:20px}
button{font:inherit;padding:12px 28px;border:0;border-radius:6px;background:#99ff00;color:#021f06;cursor:pointer}
</style></head>
<body><p id="text">The player stopped.</p><button id="again" type="button">Load it again</button>
<script>
(function () {
  var texts = {
    en: ['The player stopped.', 'Load it again'],
    pt: ['O player parou.', 'Carregar de novo'],
    es: ['El reproductor se detuvo.', 'Cargarlo de nuevo'],
    fr: ['Le lecteur s\u2019est arr\u00eat\u00e9.', 'Le recharger'],
    de: ['Der Player wurde beendet.', 'Neu laden'],
    it: ['Il player si \u00e8 fermato.', 'Ricaricalo']
  };
  var text = texts[String(navigator.language || '').slice(0, 2).toLowerCase()] || texts.en;
  document.getElementById('text').textContent = text[0];
  var again = document.getElementById('again');
  again.textContent = text[1];
  again.addEventListener('click', function () { location.href = __ADDRESS__; });
  again.focus();
})();
</script></body></html>
)HTML";

constexpr std::string_view kAddressPlaceholder = "__ADDRESS__";

}  // namespace

std::string stopped_page(std::string_view address) {
  // A script string literal that cannot end the script element.
  std::string literal = nlohmann::json(std::string(address))
                            .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  for (std::size_t at = 0; (at = literal.find('<', at)) != std::string::npos;) {
    literal.replace(at, 1, "\\u003c");
  }
  std::string page(kStoppedPage);
  page.replace(page.find(kAddressPlaceholder), kAddressPlaceholder.size(), literal);
  return page;
}

}  // namespace lumaro::window_shell
