// Web processes that die (SIGKILL, as an out-of-memory kill or a decoder
// crash would) come back: the player where it was, the splash with a fresh
// discovery pass; a player that keeps dying stops, with a button. Each time
// is printed, from the death to the page running again.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { closeWindow, findWindows, geometry, region, screenshot } from './lib/display.mjs';
import { FIXTURE, LUMARO, REPO, outputPath, startScenario } from './lib/harness.mjs';
import { webProcesses } from './lib/processes.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const DOMAINS = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);
const BEAT_PAGE = '/tvz10/hostile/beat.html';

const beats = (scenario) => scenario.requests((r) => r.host === 'control.test' && r.path === '/report')
  .map((r) => ({ time: r.time, ...JSON.parse(r.body) })).filter((r) => r.kind === 'beat')
  .map((r) => ({ time: r.time, ...r.data }));
const windows = (scenario, visible = true) => findWindows(scenario.display, 'Lumaro', { visible });

function kill(pid) {
  process.kill(pid, 'SIGKILL');
  return Date.now();
}

// The first beat of a document that began after `since`.
function beatingAgain(scenario, since, timeoutMs = 20000) {
  return scenario.waitFor('the player beating again', () => {
    const before = new Set(beats(scenario).filter((b) => b.time < since).map((b) => b.document));
    return beats(scenario).find((b) => b.time >= since && !before.has(b.document));
  }, timeoutMs);
}

// The points of the lime button on the stopped page, in screen coordinates.
function limeButton(scenario, box) {
  const shot = region(screenshot(scenario.display, outputPath('recovery-stopped.png')), box);
  const points = [];
  for (let y = 0; y < box.height; y += 3) {
    for (let x = 0; x < box.width; x += 3) if (shot.at(x, y) === '#99ff00') points.push([x, y]);
  }
  if (!points.length) return null;
  const mean = (i) => Math.round(points.reduce((sum, p) => sum + p[i], 0) / points.length);
  return { x: box.x + mean(0), y: box.y + mean(1), background: shot.at(Math.round(box.width / 2), box.height - 40) };
}

test('the site\'s web process killed in the hidden load, after the reveal, and a third time within a minute', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: `http://site.test${BEAT_PAGE}?delayFirst=2000` } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE);
  await scenario.waitFor('the splash page', () => scenario.reports().some((r) => r.kind === 'boot'), 30000);
  const [splash] = webProcesses(run.child.pid);
  const siteProcess = () => webProcesses(run.child.pid).filter((p) => p.pid !== splash.pid).at(-1);

  // 1. While the hidden window waits for the site's first answer.
  await scenario.waitFor('the hidden load', () => scenario.requests((r) => r.path === BEAT_PAGE).length === 1
    && siteProcess(), 20000);
  let died = kill(siteProcess().pid);
  let back = await beatingAgain(scenario, died);
  t.diagnostic(`killed in the hidden load: beating again after ${back.time - died} ms`);
  await scenario.waitFor('the reveal', () => beats(scenario).some((b) => b.visible), 20000);
  await scenario.waitFor('the splash to close', () => windows(scenario, false).length === 1);
  assert.equal(windows(scenario).length, 1, 'the player window is on screen');

  // 2. After the reveal: the window stays on screen, the player comes back.
  const [site] = windows(scenario);
  const oldProcess = siteProcess().pid;
  died = kill(oldProcess);
  back = await beatingAgain(scenario, died);
  t.diagnostic(`killed after the reveal: beating again after ${back.time - died} ms`);
  assert.equal(back.visible, true);
  assert.notEqual(siteProcess().pid, oldProcess);
  assert.deepEqual(windows(scenario), [site], 'shown all along');

  // 3. The third death within a minute: the stopped page in place of a
  // reload, and no further loads.
  const loads = scenario.requests((r) => r.path === BEAT_PAGE).length;
  died = kill(siteProcess().pid);
  const box = geometry(scenario.display, site);
  const button = await scenario.waitFor('the stopped page', () => limeButton(scenario, box));
  assert.equal(beats(scenario).filter((b) => b.time > died + 300).length, 0, 'no player after the third death');
  assert.equal(scenario.requests((r) => r.path === BEAT_PAGE).length, loads, 'and no load of it');
  assert.equal(button.background, '#021f06', 'the stopped page on the brand field');
  assert.deepEqual(windows(scenario), [site]);

  // Its button loads the player again.
  const clicked = Date.now();
  scenario.display.x('xdotool', ['mousemove', String(button.x), String(button.y), 'click', '1']);
  back = await beatingAgain(scenario, clicked);
  t.diagnostic(`the stopped page's button: beating again after ${back.time - clicked} ms`);

  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});

test('the splash\'s web process killed during discovery: the page comes back and probes afresh', { timeout: 120000 }, async (t) => {
  const mirrors = { [DOMAINS[0]]: { health: 'up', delayMs: 1500 } };
  for (const host of DOMAINS.slice(1, 6)) mirrors[host] = { health: 'refused' };
  const scenario = await startScenario({ mirrors });
  t.after(() => scenario.close());
  const run = scenario.launch(LUMARO);
  const probes = () => scenario.requests((r) => r.path === '/healthz' && r.host === DOMAINS[0]);
  // Killed while the probe waits for its answer (1.5 s).
  await scenario.waitFor('the first probe', () => probes().length === 1, 30000);
  const [page] = webProcesses(run.child.pid);
  const died = kill(page.pid);
  const probe = await scenario.waitFor('a fresh pass', () => probes().find((r) => r.time > died), 20000);
  t.diagnostic(`splash killed during discovery: probing again after ${probe.time - died} ms`);
  assert.equal(windows(scenario).length, 1, 'the splash stays on screen');

  const site = await scenario.waitFor('the site window', () => {
    const shown = windows(scenario);
    return shown.length === 1 && windows(scenario, false).length === 1
      && geometry(scenario.display, shown[0])?.width >= 1280 ? shown[0] : null;
  }, 30000);
  assert.ok(scenario.requests((r) => r.path === '/tvz10/' && r.host === DOMAINS[0]).length >= 1);
  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});
