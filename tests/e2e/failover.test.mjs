// A mirror that dies while the user watches: the player moves to another
// mirror that the splash page's discovery finds, without a restart; with
// none answering, our page says so, keeps looking, and the player comes back
// when a mirror does.
//
// The first mirror of the list runs in a server process of its own, which the
// test kills; the others are the scenario's. The player page (failover/)
// plays a moving clip, reloads itself when its own server stops answering,
// and reports its host and its clock every 250 ms; the live player
// (failover/live.html) plays a live channel in hls.js and never reloads.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, test } from 'node:test';

import { clipFolder } from './lib/clip.mjs';
import { findWindows, geometry, region, screenshot } from './lib/display.mjs';
import { LUMARO, REPO, outputPath, startScenario } from './lib/harness.mjs';
import { startWeston } from './lib/wayland.mjs';
import { startMirrorServerProcess } from '../lib/mirror-server.mjs';
import { makeChannel } from './failover/live.mjs';

const DOMAINS = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);
const [FIRST, SECOND, THIRD] = DOMAINS;
// The killable mirror's own address in the sandbox, away from the scenario's.
const FIRST_IP = '127.0.7.7';
const playerFolder = clipFolder(join(REPO, 'tests/e2e/failover/index.html'), 'lumaro-failover-');

// The live player's site: its page, hls.js, the channel, and `hlsConfig`
// (the text of a script) for the page; `faults` for the channel (live.mjs).
const liveRoot = mkdtempSync(join(tmpdir(), 'lumaro-failover-live-'));
after(() => rmSync(liveRoot, { recursive: true, force: true }));
let sites = 0;
function liveSite({ hlsConfig = '', faults = {} } = {}) {
  const dir = join(liveRoot, String(sites++));
  const files = join(dir, 'site');
  mkdirSync(join(files, 'lib'), { recursive: true });
  symlinkSync(join(REPO, 'tests/e2e/failover/live.html'), join(files, 'index.html'));
  symlinkSync(join(REPO, 'node_modules/hls.js/dist/hls.min.js'), join(files, 'lib/hls.min.js'));
  writeFileSync(join(files, 'config.js'), hlsConfig);
  if (sites === 1) makeChannel(join(liveRoot, 'channel'));
  const handlers = join(dir, 'handlers.mjs');
  writeFileSync(handlers, `import { channel } from ${JSON.stringify(pathToFileURL(join(REPO, 'tests/e2e/failover/live.mjs')).href)};\n`
    + `export const answer = channel(${JSON.stringify(join(liveRoot, 'channel'))}, ${JSON.stringify(faults)});\n`);
  return { files, handlers };
}

// The player's reports, each with the time the server saw it.
const beats = (scenario) => scenario.requests((r) => r.host === 'control.test' && r.path === '/report')
  .map((r) => ({ ...JSON.parse(r.body), at: r.time })).filter((r) => r.kind === 'beat')
  .map((r) => ({ ...r.data, at: r.at }));

// The first mirror, in a server process of its own: killed, and started
// again, at the same address.
function firstMirror(scenario, site) {
  let server = null;
  return {
    async start() {
      server = await startMirrorServerProcess(scenario.sandbox.spawn, {
        mirrors: { [FIRST]: { health: 'up', ip: FIRST_IP } }, site,
        ports: { http: 80, https: 443 }, control: false,
      }, scenario.dir);
    },
    async kill() {
      await server.close();
      server = null;
    },
    requests: (test) => server?.requests(test) ?? [],
    close: () => server?.close(),
  };
}

// A document of the player on `host`, on screen, whose clock has moved on by
// `by` seconds (a second: it plays) since its first beat there after `after`.
function playing(scenario, host, after = 0, by = 1) {
  const byDoc = new Map();
  for (const beat of beats(scenario)) {
    if (beat.host !== host || !beat.visible || beat.at < after || beat.time === null) continue;
    const first = byDoc.get(beat.doc) ?? beat;
    byDoc.set(beat.doc, first);
    if (beat.time - first.time >= by) return beat;
  }
  return null;
}

// The scenario with the first mirror in its own process, and Lumaro playing
// from it. `waitFor` adds the last beat and the program's stderr to a failure.
async function playingFromFirst(t, { mirrors = {}, display, site = { files: playerFolder() } } = {}) {
  const scenario = await startScenario({
    mirrors, extraHosts: { [FIRST]: FIRST_IP }, site, ...(display ? { display } : {}),
  });
  const first = firstMirror(scenario, site);
  t.after(async () => {
    await first.close();
    await scenario.close();
  });
  await first.start();
  const run = scenario.launch(LUMARO);
  const waitFor = (what, test, ms) => scenario.waitFor(what, test, ms).catch((error) => {
    throw new Error(`${error.message}; last beat: ${JSON.stringify(beats(scenario).at(-1))}; stderr:\n${run.stderr.slice(-2000)}`);
  });
  await waitFor(`the player playing from ${FIRST}`, () => playing(scenario, FIRST), 40000);
  return { scenario, first, run, waitFor };
}

// Our page in the window: the brand field with its lime button.
function ownPageShown(scenario, window) {
  const box = geometry(scenario.display, window);
  const shot = region(screenshot(scenario.display, outputPath('failover-dead-end.png')), box);
  let lime = 0;
  for (let y = 0; y < box.height; y += 4) {
    for (let x = 0; x < box.width; x += 4) if (shot.at(x, y) === '#99ff00') lime++;
  }
  return lime > 20 && shot.at(20, box.height - 20) === '#021f06';
}

for (const desktop of [{ name: 'X11' }, { name: 'weston', display: () => startWeston() }]) {
  test(`${desktop.name}: the mirror the player came from dies; the player moves to another that is up, and plays`, { timeout: 150000 }, async (t) => {
    const { scenario, first, run, waitFor } = await playingFromFirst(t, {
      mirrors: { [SECOND]: { health: 'up' } }, display: desktop.display,
    });
    assert.equal(scenario.requests((r) => r.path === '/tvz10/' && r.host === SECOND).length, 0,
      'the first mirror of the list was chosen');

    const died = Date.now();
    await first.kill();
    const moved = await waitFor(`the player playing from ${SECOND}`, () => playing(scenario, SECOND, died), 40000);
    // The first beat whose clock had moved on by a frame (25 per second).
    const moving = playing(scenario, SECOND, died, 0.04);
    t.diagnostic(`from the mirror's death to the picture moving again on ${SECOND}: ${moving.at - died} ms `
      + `(playing a second: ${moved.at - died} ms)`);
    const healthAfter = scenario.healthChecks(SECOND).filter((r) => r.time > died);
    assert.ok(healthAfter.length >= 1, 'the new mirror passed the health check first');
    // About 2 s of that is the test player's own: it asks its server once a second.
    t.diagnostic(`the search's probe of ${SECOND} came ${healthAfter[0].time - died} ms after the death`);
    const pages = scenario.requests((r) => r.path === '/tvz10/' && r.host === SECOND);
    assert.ok(pages.length >= 1 && pages[0].time > healthAfter[0].time, 'the page was opened after its health check');
    assert.ok(pages.every((r) => r.scheme === 'http'), 'at the same path, over http');
    assert.equal(run.child.exitCode, null, 'no restart: the program runs on');

    if (!desktop.display) {
      // The search's window never shows, and closing the player ends the program.
      const shown = findWindows(scenario.display, 'Lumaro');
      assert.equal(shown.length, 1, `one window on screen: ${shown}`);
      scenario.display.x('wmctrl', ['-i', '-c', `0x${shown[0].toString(16)}`]);
      assert.equal((await run.ended(15000)).code, 0);
    }
  });
}

// hls.js with its defaults gives up at the first request that fails on the
// network: one failed segment or playlist is all that Lumaro sees.
test('a live player that never reloads: its mirror dies, and the picture moves again on another', { timeout: 150000 }, async (t) => {
  const { scenario, first, run, waitFor } = await playingFromFirst(t, {
    mirrors: { [SECOND]: { health: 'up' } }, site: liveSite(),
  });
  const died = Date.now();
  await first.kill();
  const moved = await waitFor(`the live channel playing from ${SECOND}`, () => playing(scenario, SECOND, died), 40000);
  const moving = playing(scenario, SECOND, died, 0.04);
  const probe = scenario.healthChecks(SECOND).find((r) => r.time > died);
  t.diagnostic(`from the mirror's death to the picture moving again on ${SECOND}: ${moving.at - died} ms `
    + `(playing a second: ${moved.at - died} ms; the search's probe came ${probe.time - died} ms after the death)`);
  const pages = scenario.requests((r) => r.path === '/tvz10/' && r.host === SECOND);
  assert.ok(pages.length >= 1 && pages[0].time > probe.time, 'the page was opened after its health check');
  assert.equal(run.child.exitCode, null, 'no restart');
});

// With the mirror up: a segment cut off without an answer, and another
// answered 503, as a zap or a busy server gives. A player that retries them
// (as sites configure hls.js) plays on where it is.
test('a request of the live player cut off once, and one answered 503, with its mirror up: nothing moves', { timeout: 150000 }, async (t) => {
  const retryAll = `var hlsConfig = { fragLoadPolicy: { default: { maxTimeToFirstByteMs: 10000, maxLoadTimeMs: 20000,
    timeoutRetry: null, errorRetry: { maxNumRetry: 4, retryDelayMs: 500, maxRetryDelayMs: 2000,
    shouldRetry: function (config, count) { return count < config.maxNumRetry; } } } } };`;
  const { scenario, first, run, waitFor } = await playingFromFirst(t, {
    mirrors: { [SECOND]: { health: 'up' } }, site: liveSite({ hlsConfig: retryAll, faults: { 6: [0], 8: [503] } }),
  });
  const faulted = (sequence) => first.requests((r) => r.path === `/tvz10/live/${sequence}.ts`);
  await waitFor('the cut-off segment and the 503 to be asked again', () => faulted(6).length >= 2 && faulted(8).length >= 2, 60000);
  const faultsEnd = Math.max(faulted(6)[1].time, faulted(8)[1].time);
  // Plays on 6 s past them: a search would have moved it in 2–4 s.
  const on = await waitFor(`the channel playing on ${FIRST} 6 s past the faults`, () => playing(scenario, FIRST, faultsEnd, 6), 40000);
  const docs = new Set(beats(scenario).filter((b) => b.host === FIRST && b.visible && b.at > faultsEnd).map((b) => b.doc));
  assert.deepEqual([...docs], [on.doc], 'the same page throughout');
  assert.equal(scenario.requests((r) => r.host === SECOND && r.path.startsWith('/tvz10/')).length, 0, 'nothing on the other mirror');
  const probes = scenario.healthChecks(SECOND).filter((r) => r.time > faulted(6)[0].time);
  t.diagnostic(`health checks of ${SECOND} after the faults: ${probes.length}`);
  assert.equal(run.child.exitCode, null);
});

test('no mirror answers: our page says so and keeps looking, with growing pauses; when a mirror comes back the player returns', { timeout: 240000 }, async (t) => {
  // The third mirror is there only to count the passes: its health check fails.
  const { scenario, first, run, waitFor } = await playingFromFirst(t, { mirrors: { [THIRD]: { health: 'down' } } });
  const [site] = findWindows(scenario.display, 'Lumaro');

  const died = Date.now();
  await first.kill();
  await scenario.waitFor('our page in the player window', () => ownPageShown(scenario, site), 30000);
  // Four passes after the death: the pauses between them grow (3 s, 6 s, 12 s).
  const passes = () => scenario.healthChecks(THIRD).filter((r) => r.time > died && r.scheme === 'http');
  await scenario.waitFor('four passes of the search', (see) => {
    see(passes().map((r) => r.time - died));
    return passes().length >= 4;
  }, 60000);
  const gaps = passes().slice(1).map((r, i) => r.time - passes()[i].time);
  t.diagnostic(`pauses between the search's passes (ms): ${gaps.join(', ')}`);
  assert.ok(gaps[2] > gaps[0] + 4000, `the pauses grow: ${gaps}`);
  assert.ok(ownPageShown(scenario, site), 'our page stays while none answers');
  assert.equal(findWindows(scenario.display, 'Lumaro').length, 1, 'the search shows no window');

  const back = Date.now();
  await first.start();
  const returned = await waitFor(`the player back on ${FIRST}`, () => playing(scenario, FIRST, back), 90000);
  t.diagnostic(`from the mirror's return to the picture moving again: ${playing(scenario, FIRST, back, 0.04).at - back} ms`);
  assert.ok(first.requests((r) => r.path === '/healthz').length >= 1, 'found by its health check');
  assert.equal(run.child.exitCode, null, 'no restart');
});

test('the player window closed while the search looks: the program ends', { timeout: 120000 }, async (t) => {
  const { scenario, first, run } = await playingFromFirst(t);
  const [site] = findWindows(scenario.display, 'Lumaro');
  await first.kill();
  await scenario.waitFor('our page in the player window', () => ownPageShown(scenario, site), 30000);
  scenario.display.x('wmctrl', ['-i', '-c', `0x${site.toString(16)}`]);
  const exit = await run.ended(15000);
  assert.equal(exit.code, 0, exit.stderr);
});
