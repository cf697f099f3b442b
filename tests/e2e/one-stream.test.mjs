// The site window's first load, which the reload throws away unseen, opens
// no stream: IPTV accounts often admit one connection at a time. A real
// hls.js player that starts on load (one-stream/) fetches its playlist in
// the page the user sees, and plays there; when the watchdog reveals the
// window before its first load has finished, that page plays.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, after, test } from 'node:test';

import { findWindows } from './lib/display.mjs';
import { FIXTURE, REPO, startScenario } from './lib/harness.mjs';
import { makeMedia } from './players/media.mjs';

const PAGES = join(REPO, 'tests/e2e/one-stream');
let site;
before(() => {
  site = mkdtempSync(join(tmpdir(), 'lumaro-one-stream-'));
  symlinkSync(join(PAGES, 'player.js'), join(site, 'player.js'));
  mkdirSync(join(site, 'lib'));
  symlinkSync(join(REPO, 'node_modules/hls.js/dist/hls.min.js'), join(site, 'lib/hls.min.js'));
  makeMedia(join(site, 'media'));
});
after(() => rmSync(site, { recursive: true, force: true }));

async function openSite(query) {
  const scenario = await startScenario({
    steps: [{ cmd: 'open_site', args: { url: `http://site.test/tvz10/${query}` } }],
    site: { files: site, handlers: join(PAGES, 'site.mjs') },
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro' } });
  const reports = (kind) => scenario.reports().filter((r) => r.kind === kind).map((r) => r.data);
  const playlists = () => scenario.requests((r) => r.host === 'site.test' && r.path === '/tvz10/media/fmp4/index.m3u8');
  const pageLoads = () => scenario.requests((r) => r.host === 'site.test' && r.path === '/tvz10/');
  // What a failure shows: the loads, the documents' reports, the playlists'
  // documents, and the program's account of the hidden load (whose finish
  // waits for the engine's snapshot of it).
  const seen = () => JSON.stringify({ loads: pageLoads().length, started: reports('started'), plays: reports('plays'),
    playlistsOf: playlists().map((r) => r.query),
    noScripts: scenario.requests((r) => r.path === '/tvz10/no-scripts.html').length,
    hiddenLoad: run.stderr.split('\n').filter((line) => /hidden load/.test(line)) });
  return { scenario, run, reports, playlists, pageLoads, seen };
}

test('the held first load starts no player: the playlist is fetched by the reloaded page alone, which plays', async (t) => {
  const { scenario, run, reports, playlists, pageLoads, seen } = await openSite('');
  t.after(() => scenario.close());
  const [plays] = await scenario.waitFor('the revealed page to play', (see) => {
    see(seen());
    return reports('plays').length ? reports('plays') : null;
  }, 40000);
  t.diagnostic(`the page asked for ${pageLoads().map((r) => `${((r.time - run.started) / 1000).toFixed(1)} s`).join(', then ')} after the start`);
  assert.equal(pageLoads().length, 2, `the load and its reload: ${seen()}`);
  assert.deepEqual(reports('started').map((r) => r.id), [plays.id], `only the page on screen ran its scripts: ${seen()}`);
  assert.deepEqual(playlists().map((r) => r.query), [`?document=${plays.id}`], seen());
  // No segment before the reload, no script of the page either.
  const reload = pageLoads()[1].time;
  const early = scenario.requests((r) => r.host === 'site.test' && r.time < reload && r.path !== '/tvz10/');
  assert.deepEqual(early.map((r) => r.path), [], 'what the held load fetched');
  // The held document, without its scripts, opens its <noscript>: its
  // refresh goes nowhere.
  assert.equal(scenario.requests((r) => r.path === '/tvz10/no-scripts.html').length, 0, seen());
});

// The first load outlasts the watchdog: its document comes after it (a slow
// server), or comes at once but never finishes (an image that never comes).
for (const { name, query, playsIn } of [
  { name: 'a document that comes after the watchdog starts its player in the window it revealed', query: '?slow=12000', playsIn: 'first' },
  { name: 'a held document still loading at the watchdog is stopped, and its reload plays', query: '?hang=1', playsIn: 'reload' },
]) {
  test(`the watchdog: ${name}`, async (t) => {
    const { scenario, reports, playlists, pageLoads, seen } = await openSite(query);
    t.after(() => scenario.close());
    const [plays] = await scenario.waitFor('a page on screen to play', (see) => {
      see(seen());
      return reports('plays').length ? reports('plays') : null;
    }, 60000);
    assert.equal(findWindows(scenario.display, 'Lumaro', { visible: true }).length, 1, 'the site window alone');
    const started = reports('started').map((r) => r.id);
    if (playsIn === 'first') {
      // It runs its player on screen, until its finished load is reloaded.
      const [first] = reports('started');
      assert.equal(first.visibility, 'visible', `the first document ran on screen: ${seen()}`);
      assert.ok(playlists().some((r) => r.query === `?document=${first.id}`), seen());
    } else {
      assert.deepEqual(started, [plays.id], `the held document ran no script: ${seen()}`);
      assert.equal(pageLoads().length, 2, seen());
    }
    assert.ok(playlists().some((r) => r.query === `?document=${plays.id}`), seen());
  });
}
