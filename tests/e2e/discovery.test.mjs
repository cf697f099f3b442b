// The whole course with the real program and the real splash page: mirrors
// with real host names in a network sandbox, real HTTP and HTTPS servers,
// the site loaded twice and shown. Screenshots go to the screenshots folder.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { closeWindow, findWindows, geometry, region, screenshot } from './lib/display.mjs';
import { LUMARO, REPO, outputPath, startScenario } from './lib/harness.mjs';

const DOMAINS = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);

// One user's profile across several scenarios (servers may change between runs).
function profile() {
  const dir = mkdtempSync(join(tmpdir(), 'lumaro-profile-'));
  return {
    env: { XDG_DATA_HOME: join(dir, 'data'), XDG_CACHE_HOME: join(dir, 'cache'), XDG_CONFIG_HOME: join(dir, 'config') },
    remove: () => rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }),
  };
}

const health = (scenario, host) => scenario.healthChecks(host);
const siteLoads = (scenario) => scenario.requests((r) => r.path === '/tvz10/');
const windows = (scenario, visible = true) => findWindows(scenario.display, 'Lumaro', { visible });
// The splash's lime spinner, where the page draws it in the window `box`.
const spinnerShown = (file, box) => region(file, { x: box.x + 206, y: box.y + 330, width: 48, height: 48 })
  .some((r, g, b) => g > 200 && b < 80 && r < 200);

async function siteRevealed(scenario) {
  return scenario.waitFor('the site window', () => {
    const shown = windows(scenario);
    const all = windows(scenario, false);
    if (shown.length !== 1 || all.length !== 1) return null;
    return geometry(scenario.display, shown[0])?.width >= 1280 ? shown[0] : null;
  }, 30000);
}

test('first start: earliest answering mirror of the first batch, after all six probes; site loaded twice, then shown', async (t) => {
  const mirrors = {
    [DOMAINS[0]]: { health: 'refused' },
    [DOMAINS[1]]: { health: 'hang' },
    [DOMAINS[2]]: { health: 'down' },
    [DOMAINS[3]]: { health: 'up', delayMs: 400 },
    [DOMAINS[4]]: { health: 'no-cors' },
    [DOMAINS[5]]: { health: 'http-only' },
  };
  const scenario = await startScenario({ mirrors });
  t.after(() => scenario.close());
  const run = scenario.launch(LUMARO);
  const [splash] = await scenario.waitFor('the splash', () => (windows(scenario).length === 1 ? windows(scenario) : null));
  const mapped = Date.now();

  // The hanging mirror keeps discovery busy while the page paints.
  await scenario.waitFor('the splash page to paint its spinner', () =>
    spinnerShown(screenshot(scenario.display, outputPath('discovery-splash.png')), geometry(scenario.display, splash)));
  const [winner] = await scenario.waitFor('the hand-off', () => (siteLoads(scenario).length ? siteLoads(scenario) : null), 20000);
  assert.equal(winner.host, DOMAINS[3], 'the earliest entry that answered, not the fastest (DOMAINS[5])');
  assert.equal(winner.scheme, 'http');
  // Every probe of the batch reported first: the hanging mirror's http try ran into its limit.
  const hung = health(scenario, DOMAINS[1]);
  assert.equal(hung.length, 1, 'its https try failed in the handshake, then http hung');
  assert.ok(winner.time - hung[0].time >= 2400, `${winner.time - hung[0].time} ms after the last probe began`);
  for (const host of [DOMAINS[2], DOMAINS[3], DOMAINS[4], DOMAINS[5]]) {
    assert.equal(health(scenario, host).length, 1, `one http probe of ${host}`);
  }
  assert.ok(scenario.records.some((e) => e.type === 'tls-refused' && e.host === DOMAINS[3]),
    'https was tried first (the engine refused the untrusted certificate)');
  assert.equal(health(scenario).filter((r) => !DOMAINS.slice(0, 6).includes(r.host)).length, 0,
    'no second batch was started');

  const site = await siteRevealed(scenario);
  const revealed = Date.now();
  // The servers' lines may reach us a moment after the window shows.
  await scenario.waitFor('the load and its reload', () => siteLoads(scenario).length === 2);
  assert.ok(siteLoads(scenario).every((r) => r.host === DOMAINS[3]));
  await scenario.waitFor('the player page on screen', () => {
    const box = geometry(scenario.display, site);
    const file = screenshot(scenario.display, outputPath('discovery-site.png'));
    return region(file, { x: box.x + Math.floor(box.width / 2), y: box.y + box.height - 40, width: 1, height: 1 }).at(0, 0) === '#123456';
  });

  // From the program's start, in ms; what the servers' own delays explain:
  // the hanging mirror holds the batch until its http try times out, and the
  // site's two loads are the servers' too.
  const loads = siteLoads(scenario);
  const timings = {
    splashMapped: mapped - run.started,
    firstProbe: Math.min(...health(scenario).map((r) => r.time)) - run.started,
    hangingProbeSent: hung[0].time - run.started,
    handOff: winner.time - run.started,
    heldByTheHangingMirror: winner.time - hung[0].time,
    reloadRequested: loads[1].time - run.started,
    reveal: revealed - run.started,
  };
  writeFileSync(outputPath('discovery-timings.json'), `${JSON.stringify(timings, null, 2)}\n`);
  t.diagnostic(JSON.stringify(timings));

  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});

test('the remembered mirror is probed first; gone down, list order wins again', async (t) => {
  const user = profile();
  t.after(() => user.remove());
  const course = async (mirrors) => {
    const scenario = await startScenario({ mirrors });
    try {
      const run = scenario.launch(LUMARO, { env: user.env });
      await scenario.waitFor('the hand-off', () => siteLoads(scenario).length > 0, 20000);
      const winner = siteLoads(scenario)[0].host;
      const site = await siteRevealed(scenario);
      closeWindow(scenario.display, site);
      assert.equal((await run.ended()).code, 0);
      return { winner, probed: [...new Set(health(scenario).map((r) => r.host))] };
    } finally {
      await scenario.close();
    }
  };
  const up = { health: 'up' };
  const down = { health: 'down' };
  // 1: only the 50th entry answers, in the ninth batch.
  const first = await course({ [DOMAINS[0]]: down, [DOMAINS[49]]: up });
  assert.equal(first.winner, DOMAINS[49]);
  // 2: the 50th is remembered: it leads the first batch, before the 1st
  // entry, which answers too.
  const second = await course({ [DOMAINS[0]]: up, [DOMAINS[49]]: up });
  assert.equal(second.winner, DOMAINS[49], 'the remembered mirror wins over the 1st entry');
  // 3: the remembered mirror is down now: it is still probed in the first
  // batch (list order would never reach it), and the 1st entry wins.
  const third = await course({ [DOMAINS[0]]: up, [DOMAINS[49]]: down });
  assert.deepEqual(third.probed.sort(), [DOMAINS[0], DOMAINS[49]].sort());
  assert.equal(third.winner, DOMAINS[0]);
});

test('https health answers count when the certificate is trusted; the site opens over http all the same', async (t) => {
  const scenario = await startScenario({ mirrors: { [DOMAINS[0]]: { health: 'up' } } });
  t.after(() => scenario.close());
  const run = scenario.launch(LUMARO, { trustTestAuthority: true });
  await scenario.waitFor('the hand-off', () => siteLoads(scenario).length > 0, 20000);
  const probes = health(scenario, DOMAINS[0]);
  assert.deepEqual(probes.map((r) => r.scheme), ['https'], 'https answered: no http try');
  assert.equal(siteLoads(scenario)[0].scheme, 'http');
  const site = await siteRevealed(scenario);
  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});

test('no mirror up: passes repeat after a 3 s pause, the splash stays', async (t) => {
  const scenario = await startScenario({ mirrors: { [DOMAINS[0]]: { health: 'down' } } });
  t.after(() => scenario.close());
  const run = scenario.launch(LUMARO);
  await scenario.waitFor('three passes', () => health(scenario, DOMAINS[0]).length >= 3, 20000);
  const times = health(scenario, DOMAINS[0]).map((r) => r.time);
  for (let i = 1; i < times.length; i++) assert.ok(times[i] - times[i - 1] >= 2900, `pass gap ${times[i] - times[i - 1]} ms`);
  assert.equal(siteLoads(scenario).length, 0);
  assert.equal(windows(scenario).length, 1, 'the splash alone');
  closeWindow(scenario.display, windows(scenario)[0]);
  assert.equal((await run.ended()).code, 0);
});

test('the site down: the window is revealed all the same', async (t) => {
  const scenario = await startScenario({ mirrors: { [DOMAINS[0]]: { health: 'up' } }, site: { status: 503 } });
  t.after(() => scenario.close());
  const run = scenario.launch(LUMARO);
  const site = await siteRevealed(scenario);
  await scenario.waitFor('the load and its reload', () => siteLoads(scenario).length === 2);
  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});

test('GStreamer without decoders: the codec notice instead of the spinner, and no probe at all', async (t) => {
  const scenario = await startScenario({ mirrors: { [DOMAINS[0]]: { health: 'up' } } });
  t.after(() => scenario.close());
  const registry = join(scenario.dir, 'empty-registry');
  writeFileSync(registry, '');
  const run = scenario.launch(LUMARO, {
    env: { GST_PLUGIN_SYSTEM_PATH_1_0: '/nonexistent', GST_PLUGIN_PATH_1_0: '/nonexistent', GST_REGISTRY_1_0: registry },
  });
  const [splash] = await scenario.waitFor('the splash', () => (windows(scenario).length ? windows(scenario) : null));
  const box = geometry(scenario.display, splash);
  const file = outputPath('codec-notice.png');
  await scenario.waitFor('the notice', () => {
    const message = region(screenshot(scenario.display, file), { x: box.x, y: box.y + 300, width: 460, height: 136 });
    return message.some((r, g, b) => r > 120 && g > 120 && b > 120);
  });
  assert.ok(!spinnerShown(file, box), 'the spinner is hidden');
  assert.equal(health(scenario).length, 0, 'not one health request');
  closeWindow(scenario.display, splash);
  assert.equal((await run.ended()).code, 0);
});
