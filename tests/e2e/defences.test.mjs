// What a remote player may not do to the user's desktop: nag with save
// dialogs, hog the machine's memory, or take the focus from another program.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';

import { activeWindow, closeWindow, findWindows, geometry, property } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';
import { webProcesses } from './lib/processes.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const BEAT_PAGE = '/tvz10/hostile/beat.html';

const reports = (scenario, kind) => scenario.requests((r) => r.host === 'control.test' && r.path === '/report')
  .map((r) => ({ time: r.time, ...JSON.parse(r.body) })).filter((r) => r.kind === kind)
  .map((r) => ({ time: r.time, ...r.data }));
const beats = (scenario) => reports(scenario, 'beat');

// The player on screen alone, the splash closed behind the reveal.
async function playerWindow(scenario) {
  return scenario.waitFor('the player window alone on screen', () => {
    const shown = findWindows(scenario.display, 'Lumaro');
    return shown.length === 1 && findWindows(scenario.display, 'Lumaro', { visible: false }).length === 1
      && geometry(scenario.display, shown[0])?.width >= 1280 ? shown[0] : null;
  }, 30000);
}

test('a recovery load while another program has the focus: the focus stays there, the player asks for attention', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: `http://site.test${BEAT_PAGE}` } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const { display } = scenario;
  const run = scenario.launch(FIXTURE);
  await scenario.waitFor('the splash page', () => scenario.reports().some((r) => r.kind === 'boot'), 30000);
  const [splash] = webProcesses(run.child.pid);
  const site = await playerWindow(scenario);
  await scenario.waitFor('the player to have the focus', () => activeWindow(display) === site);

  // Another program, which the user clicks into.
  const other = spawn('xmessage', ['-name', 'other', '-title', 'Other program', 'Another program'],
    { env: display.env, stdio: 'ignore' });
  t.after(() => other.kill());
  const [otherWindow] = await scenario.waitFor('the other program\'s window', () => {
    const found = findWindows(display, 'Other program');
    return found.length ? found : null;
  });
  display.x('xdotool', ['windowactivate', String(otherWindow)]);
  await scenario.waitFor('the other program to have the focus', () => activeWindow(display) === otherWindow);
  const box = geometry(display, otherWindow);
  display.x('xdotool', ['mousemove', String(box.x + 5), String(box.y + 5), 'click', '1']);

  const player = webProcesses(run.child.pid).find((p) => p.pid !== splash.pid);
  const died = Date.now();
  process.kill(player.pid, 'SIGKILL');
  await scenario.waitFor('the player beating again', () => beats(scenario).some((b) => b.time > died + 100
    && !beats(scenario).some((old) => old.time < died && old.document === b.document)), 20000);
  const state = await scenario.waitFor('the player to ask for attention', () => {
    const value = property(display, site, '_NET_WM_STATE');
    return value.includes('_NET_WM_STATE_DEMANDS_ATTENTION') ? value : null;
  });
  t.diagnostic(`player: ${state.trim()}`);
  assert.equal(activeWindow(display), otherWindow, 'the other program keeps the focus');

  // The user comes back: the player takes the focus, and no longer asks.
  display.x('xdotool', ['windowactivate', String(site)]);
  await scenario.waitFor('the request for attention to go', () =>
    !property(display, site, '_NET_WM_STATE').includes('DEMANDS_ATTENTION')
    && !/urgent/i.test(property(display, site, 'WM_HINTS')));
  closeWindow(display, site);
  assert.equal((await run.exit).code, 0);
});

test('a page that asks for a download again and again: one dialog, then quiet until the user acts; none while minimized', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/nag.html' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const { display } = scenario;
  const dialogs = () => findWindows(display, 'Save File');
  const tries = () => scenario.requests((r) => r.path === '/tvz10/hostile/attachment');
  const press = async (id, key) => {
    display.x('xdotool', ['windowactivate', String(id)]);
    await scenario.waitFor('the dialog to take the focus', () => activeWindow(display) === id);
    display.x('xdotool', ['key', key]);
  };
  // The page tries `count` more times, and no dialog comes up meanwhile.
  const quiet = async (what, count) => {
    const since = Date.now();
    await scenario.waitFor(`${count} more tries of the page (${what})`, () => {
      assert.deepEqual(dialogs(), [], `no dialog ${what}`);
      return tries().filter((r) => r.time > since).length >= count;
    }, 20000);
  };

  const run = scenario.launch(FIXTURE);
  const site = await playerWindow(scenario);
  const [first] = await scenario.waitFor('the first dialog', () => (dialogs().length ? dialogs() : null), 20000);
  await press(first, 'Escape');
  await scenario.waitFor('the dialog to close', () => dialogs().length === 0);
  await quiet('after the cancel', 8);

  // The user clicks into the player: the page may ask once more.
  const box = geometry(display, site);
  display.x('xdotool', ['mousemove', String(box.x + box.width / 2), String(box.y + box.height / 2), 'click', '1']);
  const [second] = await scenario.waitFor('a dialog after the click', () => (dialogs().length ? dialogs() : null));

  await press(second, 'Escape');
  await scenario.waitFor('the dialog to close', () => dialogs().length === 0);
  await quiet('after the second cancel', 4);

  // A key in the player (input: nothing refused any more), and the page asks
  // only behind the user's back. Minimized, the window counts as hidden.
  const key = async (name) => {
    const since = Date.now();
    display.x('xdotool', ['windowactivate', String(site)]);
    await scenario.waitFor('the player to have the focus', () => activeWindow(display) === site);
    display.x('xdotool', ['key', name]);
    await scenario.waitFor(`the page to see the key ${name}`, () =>
      reports(scenario, 'key').some((r) => r.time >= since && r.key === name));
  };
  await key('h');
  display.x('xdotool', ['windowminimize', String(site)]);
  await scenario.waitFor('the player minimized', () => property(display, site, '_NET_WM_STATE').includes('HIDDEN'));
  await quiet('while the player is minimized', 4);

  // Back on screen, the page asking all the time again: a dialog.
  await key('n');
  await scenario.waitFor('a dialog once the player is back', () => dialogs().length === 1, 20000);
  closeWindow(display, site);
  assert.equal((await run.exit).code, 0);
});
