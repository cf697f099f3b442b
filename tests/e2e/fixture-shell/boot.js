// Reports what the host let this page do, then runs the steps the test's
// control server hands out, reporting each outcome.
(async function () {
  'use strict';
  function report(kind, data) {
    return fetch('http://control.test/report', {
      method: 'POST', body: JSON.stringify({ kind: kind, data: data }), keepalive: true,  // outlives a navigation
    }).catch(function () {});
  }
  var stored = null;
  try { stored = localStorage.getItem('fixture-key'); } catch (e) { stored = 'error: ' + e; }
  await report('boot', {
    style: getComputedStyle(document.getElementById('probe')).width,
    domains: window.__FIXTURE_DOMAINS__ === true,
    inline: window.__INLINE_RAN__ === true,
    bridge: typeof window.__HOST_BRIDGE__,
    stored: stored,
    origin: location.origin,
  });
  try { localStorage.setItem('fixture-key', 'run-' + Date.now()); } catch (e) { /* reported above */ }
  var steps = await (await fetch('http://control.test/steps')).json();
  for (var i = 0; i < steps.length; i++) {
    var step = steps[i];
    if (step.wait) { await new Promise(function (r) { setTimeout(r, step.wait); }); continue; }
    if (step.navigate) { location.href = step.navigate; continue; }  // this document lives on a while
    var args = step.bytes ? new Uint8Array(step.bytes) : step.args;
    var outcome;
    try {
      var value = await (step.noArgs ? __HOST_BRIDGE__.invoke(step.cmd) : __HOST_BRIDGE__.invoke(step.cmd, args));
      outcome = { ok: true, value: value === undefined ? '<undefined>' : value };
    } catch (error) {
      outcome = { ok: false, error: error, type: typeof error };
    }
    await report('result', { step: i, outcome: outcome });
  }
  await report('done', {});
})();
