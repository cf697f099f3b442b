// Runs the cases of cases.json one after another, each in a fresh frame of
// case.html, once the page is on screen (the site window loads hidden first).
// Reports go to the test's control host as { kind, data }.
(function () {
  var engine = new URLSearchParams(location.search).get('engine') || 'lumaro';
  function report(kind, data) {
    return fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: kind, data: data }) })
      .catch(function () {});
  }
  function identity() {
    var hls = 'application/vnd.apple.mpegurl';
    var video = document.createElement('video');
    return {
      engine: engine, userAgent: navigator.userAgent, vendor: navigator.vendor, platform: navigator.platform,
      userAgentData: !!navigator.userAgentData,
      canPlayHls: video.canPlayType(hls), canPlayTs: video.canPlayType('video/mp2t'),
      mseTs: window.MediaSource ? MediaSource.isTypeSupported('video/mp2t; codecs="avc1.4d401e,mp4a.40.2"') : null,
      mseMp4: window.MediaSource ? MediaSource.isTypeSupported('video/mp4; codecs="avc1.4d401e,mp4a.40.2"') : null,
      managedMediaSource: 'ManagedMediaSource' in window,
    };
  }
  var started = false;
  function start() {
    if (started || document.visibilityState !== 'visible') return;
    started = true;
    report('identity', identity());
    fetch('cases.json').then(function (r) { return r.json(); }).then(function (cases) {
      // A case that fails may be run a second time (cases marked retry):
      // both results are reported, each with its attempt. A case that
      // stopped the web process (the test ends it, and the window loads the
      // page again) is reported as such, and the walk goes on from there.
      var i = Number(localStorage.getItem('players-case') || 0);
      var attempt = Number(localStorage.getItem('players-attempt') || 1);
      if (localStorage.getItem('players-case') !== null) {
        var stuck = cases[i];
        report('case', { engine: engine, lib: stuck.lib, stream: stuck.stream, attempt: attempt, ok: false, steps: {},
          failure: 'the web process stopped answering in this case' });
        if (stuck.retry && attempt === 1) attempt = 2;
        else { i++; attempt = 1; }
      }
      function next() {
        if (i === cases.length) {
          localStorage.removeItem('players-case');
          report('done', { engine: engine });
          return;
        }
        localStorage.setItem('players-case', String(i));
        localStorage.setItem('players-attempt', String(attempt));
        var c = cases[i];
        var frame = document.createElement('iframe');
        frame.allow = 'autoplay';
        frame.src = 'case.html?' + new URLSearchParams({ lib: c.lib, stream: c.stream, engine: engine });
        addEventListener('message', function ended(event) {
          if (event.source !== frame.contentWindow) return;
          removeEventListener('message', ended);
          var result = event.data;
          result.attempt = attempt;
          if (!result.ok && c.retry && attempt === 1) attempt = 2;
          else { i++; attempt = 1; }
          report('case', result).then(function () { frame.remove(); next(); });
        });
        document.body.appendChild(frame);
      }
      next();
    });
  }
  document.addEventListener('visibilitychange', start);
  start();
})();
