// Splash page script: finds a live mirror and hands its site address over,
// to the desktop host through its bridge or, in a television shell, by
// navigating the window. Written in ES5 so that 2015 television engines run it.
(function () {
  "use strict";

  var PATH = "/tvz10/";
  var HEALTH_TIMEOUT = 2500;
  var BATCH = 6;
  var CACHE_KEY = "lum-tv-base";
  var RETRY_MS = 3000;
  // Opened again by the desktop host, hidden, when the player's mirror has
  // stopped answering (`?failover`): the user may be away for hours, so the
  // pause between passes doubles up to a minute.
  var AGAIN = /^\?failover$/.test(location.search);
  var RETRY_MAX_MS = 60000;
  // H.264 Constrained Baseline 3.0 and AAC-LC: what the player's HLS needs.
  var MEDIA_TYPE = 'video/mp4; codecs="avc1.42E01E,mp4a.40.2"';
  var TIZEN_BACK_KEY = 10009;

  var domains = (window.__DOMAINS__ || []).slice();
  var msg = document.getElementById("msg");
  var ring = document.getElementById("ring");

  // The codec notice, shown in place of discovery when the engine cannot play
  // H.264/AAC: `codecs` names the Windows remedy, `codecsLinux` the Linux one.
  var I18N = {
    en: {
      codecs: "This computer can't play the channels: Windows is missing the video codecs (H.264/AAC).<br><small>On Windows “N” editions, install the <b>Media Feature Pack</b> (Settings › Apps › Optional features) and open the app again.</small>",
      codecsLinux: "This computer cannot play the channels: the video codecs (H.264/AAC) are missing.<br><small>Install the GStreamer plugins (Ubuntu/Debian: <b>sudo apt install gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad</b>) and open the app again.</small>"
    },
    pt: {
      codecs: "Este computador não consegue reproduzir os canais: faltam os codecs de vídeo (H.264/AAC) do Windows.<br><small>No Windows edição “N”, instale o <b>Media Feature Pack</b> (Configurações › Aplicativos › Recursos opcionais) e abra o app de novo.</small>",
      codecsLinux: "Este computador não consegue reproduzir os canais: faltam os codecs de vídeo (H.264/AAC).<br><small>Instale os plugins do GStreamer (Ubuntu/Debian: <b>sudo apt install gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad</b>) e abra o app de novo.</small>"
    },
    es: {
      codecs: "Esta computadora no puede reproducir los canales: faltan los códecs de video (H.264/AAC) de Windows.<br><small>En Windows edición “N”, instala el <b>Media Feature Pack</b> (Configuración › Aplicaciones › Características opcionales) y vuelve a abrir la app.</small>",
      codecsLinux: "Esta computadora no puede reproducir los canales: faltan los códecs de video (H.264/AAC).<br><small>Instala los plugins de GStreamer (Ubuntu/Debian: <b>sudo apt install gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad</b>) y vuelve a abrir la app.</small>"
    },
    fr: {
      codecs: "Cet ordinateur ne peut pas lire les chaînes : les codecs vidéo (H.264/AAC) de Windows sont absents.<br><small>Sous Windows édition « N », installez le <b>Media Feature Pack</b> (Paramètres › Applications › Fonctionnalités facultatives) puis rouvrez l'app.</small>",
      codecsLinux: "Cet ordinateur ne peut pas lire les chaînes : les codecs vidéo (H.264/AAC) sont absents.<br><small>Installez les plugins GStreamer (Ubuntu/Debian : <b>sudo apt install gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad</b>) puis rouvrez l’app.</small>"
    },
    de: {
      codecs: "Dieser Computer kann die Sender nicht abspielen: Windows fehlen die Video-Codecs (H.264/AAC).<br><small>Unter Windows „N“ das <b>Media Feature Pack</b> installieren (Einstellungen › Apps › Optionale Features) und die App neu öffnen.</small>",
      codecsLinux: "Dieser Computer kann die Sender nicht abspielen: Es fehlen die Video-Codecs (H.264/AAC).<br><small>GStreamer-Plugins installieren (Ubuntu/Debian: <b>sudo apt install gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad</b>) und die App neu öffnen.</small>"
    },
    it: {
      codecs: "Questo computer non può riprodurre i canali: mancano i codec video (H.264/AAC) di Windows.<br><small>Su Windows edizione “N”, installa il <b>Media Feature Pack</b> (Impostazioni › App › Funzionalità facoltative) e riapri l'app.</small>",
      codecsLinux: "Questo computer non può riprodurre i canali: mancano i codec video (H.264/AAC).<br><small>Installa i plugin GStreamer (Ubuntu/Debian: <b>sudo apt install gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad</b>) e riapri l’app.</small>"
    }
  };
  var L = I18N[languageCode()] || I18N.en;

  function languageCode() {
    return String(navigator.language || "en").slice(0, 2).toLowerCase();
  }

  function t(key) {
    return L[key] || I18N.en[key];
  }

  function setMsg(html) {
    if (msg) msg.innerHTML = html;
  }

  function log() {
    try {
      if (window.console && console.log) console.log.apply(console, arguments);
    } catch (e) { /* logging must never break discovery */ }
  }

  function readStoredMirror() {
    try {
      return window.localStorage.getItem(CACHE_KEY);
    } catch (e) {
      return null;
    }
  }

  function storeMirror(host) {
    try {
      window.localStorage.setItem(CACHE_KEY, host);
    } catch (e) { /* no storage: the next start probes in list order */ }
  }

  // One health request that reports exactly once: on its final state, on an
  // error, or when the guard fires for an engine without request time limits.
  function pingBase(base, callback) {
    var done = false;
    var xhr = null;
    function finish(up) {
      if (done) return;
      done = true;
      try {
        if (xhr) xhr.abort();
      } catch (e) { /* already finished */ }
      callback(up);
    }
    setTimeout(function () { finish(false); }, HEALTH_TIMEOUT + 500);
    try {
      xhr = new XMLHttpRequest();
      // The time parameter keeps every answer out of any cache.
      xhr.open("GET", base + "/healthz?t=" + Date.now(), true);
      xhr.timeout = HEALTH_TIMEOUT;
      xhr.onreadystatechange = function () {
        if (xhr.readyState === 4) finish(xhr.status >= 200 && xhr.status < 400);
      };
      xhr.onerror = function () { finish(false); };
      xhr.ontimeout = function () { finish(false); };
      xhr.send();
    } catch (e) {
      finish(false);
    }
  }

  // https first, as a secure page context (webOS) blocks http requests;
  // http as the fallback.
  function probe(host, callback) {
    pingBase("https://" + host, function (up) {
      if (up) {
        callback(host);
        return;
      }
      pingBase("http://" + host, function (upOverHttp) {
        callback(upOverHttp ? host : null);
      });
    });
  }

  // Probes the list six at a time. Each batch waits for all of its probes, so
  // that an earlier entry wins over a later one that merely answered faster.
  function tryBases(list, onFail) {
    var next = 0;
    function runBatch() {
      if (next >= list.length) {
        onFail();
        return;
      }
      var batch = list.slice(next, next + BATCH);
      var results = [];
      var pending = batch.length;
      next += BATCH;
      batch.forEach(function (host, slot) {
        probe(host, function (result) {
          results[slot] = result;
          pending -= 1;
          if (pending === 0) decide(results);
        });
      });
    }
    function decide(results) {
      for (var i = 0; i < results.length; i++) {
        if (results[i]) {
          go(results[i]);
          return;
        }
      }
      runBatch();
    }
    runBatch();
  }

  // The site is always opened over http: its live streams are http, which a
  // page opened over https would block as mixed content.
  function go(host) {
    storeMirror(host);
    var url = "http://" + host + PATH;
    log("[lum] abrindo", url);
    var bridge = window.__HOST_BRIDGE__;
    if (bridge && typeof bridge.invoke === "function") {
      bridge.invoke("open_site", { url: url });
      return;
    }
    location.replace(url);
  }

  // The last working mirror goes first, if it is still in the list.
  function orderedMirrors() {
    var list = domains.slice();
    var stored = readStoredMirror();
    var at = stored ? list.indexOf(stored) : -1;
    if (at > 0) list.unshift(list.splice(at, 1)[0]);
    return list;
  }

  var pause = RETRY_MS;

  function start() {
    if (!domains.length) {
      log("[lum] sem domínios (domains.js)");
      return;
    }
    tryBases(orderedMirrors(), function () {
      log("[lum] nenhum domínio no ar, tentando de novo");
      setTimeout(start, pause);
      if (AGAIN) pause = Math.min(pause * 2, RETRY_MAX_MS);
    });
  }

  function canPlayChannels() {
    var media = window.MediaSource;
    return !!(media && typeof media.isTypeSupported === "function" &&
      media.isTypeSupported(MEDIA_TYPE));
  }

  function showCodecNotice() {
    if (ring) ring.style.display = "none";
    setMsg(t(navigator.userAgent.indexOf("Linux") !== -1 ? "codecsLinux" : "codecs"));
  }

  // Tizen does not leave the application on its back key by itself.
  function onKeyDown(event) {
    if (event.keyCode !== TIZEN_BACK_KEY || !window.tizen) return;
    try {
      window.tizen.application.getCurrentApplication().exit();
    } catch (e) { /* the splash stays */ }
  }

  // Boot: development bypass, capability check (desktop host only), then discovery.
  if (window.__DEV_URL__) {
    log("[lum] DEV", window.__DEV_URL__);
    location.replace(window.__DEV_URL__);
    return;
  }
  if (window.__HOST_BRIDGE__ && !canPlayChannels()) {
    showCodecNotice();
    return;
  }
  document.addEventListener("keydown", onKeyDown);
  start();
})();
