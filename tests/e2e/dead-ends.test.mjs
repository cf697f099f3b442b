// No dead ends: whatever goes wrong, the user is told in their language and
// has a way on. A splash whose web process dies at every start backs off and
// then says so.
//
// The player page here counts its loads in local storage and, once on
// screen, does one thing per load: tries links to schemes nothing handles,
// then goes to a host that is down; goes to a host whose certificate is not
// trusted; goes to about:blank; hangs. It reports a beat every 200 ms.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { findWindows, focusWindow, geometry, region, screenshot } from './lib/display.mjs';
import { FIXTURE, outputPath, scaled, startScenario } from './lib/harness.mjs';
import { nudgeUntilNotice } from './lib/hung_page.mjs';
import { webProcesses } from './lib/processes.mjs';

const windows = (scenario, visible = true) => findWindows(scenario.display, 'Lumaro', { visible });

test('a splash whose web process dies at every start comes back after growing pauses, then shows its notice', { timeout: scaled(120000) }, async (t) => {
  const scenario = await startScenario();
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro', LANG: 'de_DE.UTF-8' } });
  // The splash's web process is killed each time its page has started.
  const kills = [];
  const notice = /notice: Lumaro kann seine Startseite nicht anzeigen/;
  await scenario.waitFor('the notice after the last restart', () => {
    const boots = scenario.reports().filter((r) => r.kind === 'boot').length;
    const [page] = webProcesses(run.child.pid);
    if (boots > kills.length && page && !kills.some((k) => k.pid === page.pid)) {
      process.kill(page.pid, 'SIGKILL');
      kills.push({ pid: page.pid, time: Date.now() });
    }
    return notice.test(run.stderr);
  }, 60000).catch((error) => {
    throw new Error(`${error.message}; killed ${kills.length} web processes; stderr:\n${run.stderr}`);
  });
  const gaps = kills.slice(1).map((k, i) => k.time - kills[i].time);
  t.diagnostic(`web processes killed: ${kills.length}; from one to the next (ms): ${gaps.join(', ')}`);
  assert.equal(kills.length, 6, `one start and five restarts; stderr:\n${run.stderr}`);
  // The pauses before the restarts were 0, 250, 500, 1000, 2000 ms, each
  // followed by a page's start.
  assert.ok(gaps[4] >= 2000, `the last restart waited its 2 s: ${gaps}`);
  assert.ok(gaps[4] > gaps[1], `the pauses grew: ${gaps}`);
  assert.equal(scenario.reports().filter((r) => r.kind === 'boot').length, 6, 'no page start after the notice');

  // The notice is a window of its own over the splash; its button (the
  // default, taken with Return) closes the splash, and so the program.
  await scenario.waitFor('the notice on screen', () => windows(scenario).length === 2);
  assert.equal(webProcesses(run.child.pid).length, 0, 'no web process started again');
  scenario.display.x('xdotool', ['key', 'Return']);
  const exit = await run.exit;
  assert.equal(exit.code, 0, exit.stderr);
});

const PLAYER_SCRIPT = `(function () {
  var load = Number(localStorage.getItem('loads') || 0) + 1;
  localStorage.setItem('loads', String(load));
  var doc = load + '-' + Math.random().toString(36).slice(2);
  var beats = 0;
  function report(kind, data) {
    fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: kind, data: data }) });
  }
  var acts = {
    1: function (beat) {
      if (beat === 3) {
        ['mailto:someone@site.test', 'magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a',
         'acestream://94c2fd8fb9bc8f2fc71a2cbe9d4b866f227a0209', 'view-source:http://site.test/'].forEach(function (a) {
          location.href = a;
        });
        report('tried', { doc: doc });
      }
      if (beat === 13) location.href = 'http://down.test/tvz10/';
    },
    2: function (beat) { if (beat === 3) location.href = 'https://other.test/tvz10/'; },
    3: function (beat) { if (beat === 3) location.href = 'about:blank'; },
    4: function (beat) { if (beat === 3) for (;;) {} }
  };
  setInterval(function () {
    var visible = document.visibilityState === 'visible';
    if (visible) beats++;
    report('beat', { doc: doc, load: load, visible: visible });
    if (visible && acts[load]) acts[load](beats);
  }, 200);
})();`;

const beats = (scenario) => scenario.reports().filter((r) => r.kind === 'beat').map((r) => r.data);

// The shell's own page on screen in the window: the brand field with the
// lime button.
function ownPageShown(scenario, window, name) {
  const box = geometry(scenario.display, window);
  const shot = region(screenshot(scenario.display, outputPath(`dead-end-${name}.png`)), box);
  let lime = 0;
  for (let y = 0; y < box.height; y += 4) {
    for (let x = 0; x < box.width; x += 4) if (shot.at(x, y) === '#99ff00') lime++;
  }
  return lime > 20 && shot.at(20, box.height - 20) === '#021f06';
}

test('links nothing handles stay put; a host that is down, an untrusted certificate and about:blank get our page, whose button brings the player back; a hung page gets its notice', { timeout: scaled(180000) }, async (t) => {
  const scenario = await startScenario({
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/' } }],
    site: { script: PLAYER_SCRIPT },
    extraHosts: { 'site.test': '127.0.0.1', 'other.test': '127.0.0.1', 'down.test': '127.0.9.9' },
  });
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro' } });
  const onScreen = (load) => scenario.waitFor(`load ${load} of the player on screen`,
    () => beats(scenario).find((b) => b.load === load && b.visible), 30000).catch((error) => {
    throw new Error(`${error.message}; last beat: ${JSON.stringify(beats(scenario).at(-1))}; stderr:\n${run.stderr.slice(-2000)}`);
  });
  const key = (name) => scenario.display.x('xdotool', ['key', name]);

  // 1. The links: the same document beats on, ten beats after the tries.
  // (The hidden first load, which the reload replaces, runs no script.)
  const second = await onScreen(1);
  const [site] = findWindows(scenario.display, 'Lumaro');
  const tried = await scenario.waitFor('the links tried', () => scenario.reports().find((r) => r.kind === 'tried'));
  assert.equal(tried.data.doc, second.doc);
  await scenario.waitFor('beats of that document after them', () => beats(scenario)
    .filter((b) => b.doc === second.doc && b.visible).length >= 12);

  // 2-4. Each dead end shows our page; Return takes its focused button.
  for (const [load, name] of [[2, 'down'], [3, 'certificate'], [4, 'blank']]) {
    await scenario.waitFor(`our page after load ${load - 1} (${name})`, () => ownPageShown(scenario, site, name), 20000);
    key('Return');
    await onScreen(load);
  }
  const requests = (host) => scenario.requests((r) => r.host === host);
  assert.equal(requests('other.test').length, 0, 'nothing was asked of the host with the untrusted certificate');

  // 5. The hung page: the engine finds out when the user moves or clicks in
  // it and gets no answer; then the notice, and Reload (the second button)
  // a fresh player.
  await onScreen(4);
  await nudgeUntilNotice(scenario, run, site).catch((error) => {
    const last = beats(scenario).filter((b) => b.load === 4);
    throw new Error(`${error.message}; beats of the hung load: ${last.length}; stderr:\n${run.stderr.slice(-3000)}`);
  });
  const dialog = await scenario.waitFor('the notice on screen',
    () => findWindows(scenario.display, 'Lumaro').find((w) => w !== site));
  // The user turns to it (the window manager need not give it the focus
  // over the page they were clicking in, and the last clicks may still be
  // on their way), and types only once it has it: keys sent before go to
  // the hung page.
  await focusWindow(scenario.display, dialog, 'the notice', scenario.waitFor, { via: site });
  key('Tab');
  key('Return');
  await onScreen(5);
  assert.deepEqual(findWindows(scenario.display, 'Lumaro'), [site], 'the notice is gone');
  assert.equal(run.child.exitCode, null, 'the program runs on');
  scenario.display.x('wmctrl', ['-i', '-c', `0x${site.toString(16)}`]);
  assert.equal((await run.exit).code, 0);
});
