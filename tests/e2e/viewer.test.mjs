// The player window as a viewer uses it for hours: the video's fullscreen
// with the picture on screen, F11 and Escape (also while the page is busy),
// the browser keys, the page's window.close(), closing after fullscreen, a
// page stuck while it plays, and a second start. The player page and its
// clip: tests/e2e/viewer/.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { test } from 'node:test';

import { clipFolder } from './lib/clip.mjs';
import { SCREEN, activeWindow, closeWindow, findWindows, focusWindow, geometry, property, region, screenshot } from './lib/display.mjs';
import { FIXTURE, REPO, outputPath, scaled, startScenario } from './lib/harness.mjs';
import { webProcesses } from './lib/processes.mjs';
import { startWeston } from './lib/wayland.mjs';

const PAGE = join(REPO, 'tests/e2e/viewer/index.html');
const SCREEN_SAVER = join(REPO, 'tests/e2e/lib/screen_saver.py');
const DRAG_SOURCE = join(REPO, 'tests/e2e/lib/drag_source.py');

const playerFolder = clipFolder(PAGE, 'lumaro-player-');

// The fixture splash opens the player at `query`, on the X display unless
// told, with a desktop's sound server (PipeWire's) unless told.
function playerScenario(query, options = {}) {
  return startScenario({
    steps: [{ cmd: 'open_site', args: { url: `http://site.test/tvz10/${query}` } }],
    extraHosts: { 'site.test': '127.0.0.1' },
    site: { files: playerFolder() },
    sound: 'pipewire',
    ...options,
  });
}

const reports = (scenario, kind) => scenario.reports().filter((r) => r.kind === kind).map((r) => r.data);
const windows = (scenario, visible = true) => findWindows(scenario.display, 'Lumaro', { visible });
const isFullscreen = (scenario, id) => property(scenario.display, id, '_NET_WM_STATE')
  .includes('_NET_WM_STATE_FULLSCREEN');

// The player on screen, alone: the `count`-th page load of the scenario has
// reported, and the splash is gone. (The hidden first load of each start,
// which the reload replaces, runs no script and does not report.)
async function playerWindow(scenario, loads) {
  return scenario.waitFor(`the player window after ${loads} page loads`, () => {
    if (reports(scenario, 'ready').length < loads) return null;
    const all = windows(scenario, false);
    return all.length === 1 && windows(scenario).length === 1 ? all[0] : null;
  }, 40000);
}

// A key as the user types it: into the window once it has the focus
// (the program takes no synthetic events, only the X server's own).
async function press(scenario, id, ...keys) {
  await focusWindow(scenario.display, id, `window ${id}`, scenario.waitFor);
  scenario.display.x('xdotool', ['key', ...keys]);
}

// How much of a box of the screen is lit, and its pixels, to tell a
// moving picture from a black or still one.
function picture(scenario, box, name) {
  const area = region(screenshot(scenario.display, outputPath(name)), box);
  let lit = 0;
  const values = [];
  for (let y = 0; y < box.height; y += 4) {
    for (let x = 0; x < box.width; x += 4) {
      const [r, g, b] = area.rgb(x, y);
      if (r + g + b > 90) lit++;
      values.push(r, g, b);
    }
  }
  return { lit: lit / (values.length / 3), values };
}
const changed = (a, b) => a.values.filter((v, i) => Math.abs(v - b.values[i]) > 30).length / a.values.length;

test('the player window: the video fullscreen by a double-click, Escape, F11, the browser keys, window.close()', { timeout: scaled(150000) }, async (t) => {
  const scenario = await playerScenario('');
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE);
  const id = await playerWindow(scenario, 1);
  await scenario.waitFor('the video to play', () => reports(scenario, 'playing').length, 20000);
  const windowed = geometry(scenario.display, id);

  // A double-click on the video: its fullscreen, the moving picture on screen.
  const box = windowed;
  // A double-click that a busy machine lost is given again.
  let clicked = 0;
  await scenario.waitFor('the video fullscreen after a double-click', () => {
    if (reports(scenario, 'fullscreen').at(-1)?.fullscreen === 'VIDEO' && isFullscreen(scenario, id)) return true;
    if (!reports(scenario, 'fullscreen').length && Date.now() - clicked > 3000) {
      scenario.display.x('xdotool', ['mousemove', String(box.x + 380), String(box.y + 280), 'mousemove',
        String(box.x + 400), String(box.y + 300), 'click', '--repeat', '2', '--delay', '80', '1']);
      clicked = Date.now();
    }
    return false;
  }, 20000);
  const full = await scenario.waitFor('the window to cover the screen', () => {
    const g = geometry(scenario.display, id);
    return g.width === SCREEN.width && g.height === SCREEN.height && g;
  });
  const centre = { x: SCREEN.width / 2 - 320, y: SCREEN.height / 2 - 180, width: 640, height: 360 };
  const first = await scenario.waitFor('the picture', () => {
    const shot = picture(scenario, centre, 'viewer-video-fullscreen.png');
    return shot.lit > 0.5 && shot;
  }, 10000);
  const moved = await scenario.waitFor('the picture to move', () => {
    const next = picture(scenario, centre, 'viewer-video-fullscreen-2.png');
    return changed(first, next) > 0.01 && next;
  }, 10000);
  t.diagnostic(`fullscreen ${full.width} x ${full.height}, lit ${first.lit.toFixed(2)}, moved ${changed(first, moved).toFixed(3)}`);

  // Escape: the window and the page leave fullscreen; title bar and size back.
  await press(scenario, id, 'Escape');
  await scenario.waitFor('the page out of fullscreen', () => reports(scenario, 'fullscreen').at(-1)?.fullscreen === null
    && !isFullscreen(scenario, id), 15000);
  await scenario.waitFor('the window size back', () => {
    const g = geometry(scenario.display, id);
    return g.width === windowed.width && g.height === windowed.height;
  });

  // F11: the window's own fullscreen, and back.
  await press(scenario, id, 'F11');
  await scenario.waitFor('F11 fullscreen', () => isFullscreen(scenario, id)
    && reports(scenario, 'resize').at(-1)?.height === SCREEN.height);
  await press(scenario, id, 'F11');
  await scenario.waitFor('F11 back', () => !isFullscreen(scenario, id)
    && reports(scenario, 'resize').at(-1)?.height === 800, 15000);

  // The browser keys: F5 reloads; the page keeps the Ctrl+R it handles;
  // Ctrl+plus zooms, Ctrl+0 resets.
  await press(scenario, id, 'F5');
  await playerWindow(scenario, 2);
  await press(scenario, id, 'ctrl+r');
  await scenario.waitFor('the page to take Ctrl+R', () => reports(scenario, 'page-key').length === 1);
  await press(scenario, id, 'ctrl+plus');
  await scenario.waitFor('the page zoomed in', () => Math.abs(reports(scenario, 'resize').at(-1)?.width - 1280 / 1.1) < 1);
  await press(scenario, id, 'ctrl+0');
  await scenario.waitFor('the zoom reset', () => reports(scenario, 'resize').at(-1)?.width === 1280);
  scenario.display.x('xdotool', ['keydown', 'ctrl', 'click', '5', 'keyup', 'ctrl']);  // Ctrl+wheel down
  await scenario.waitFor('the page zoomed out by the wheel', () =>
    Math.abs(reports(scenario, 'resize').at(-1)?.width - 1280 / 0.9) < 1);
  await press(scenario, id, 'ctrl+0');
  await scenario.waitFor('the zoom reset again', () => reports(scenario, 'resize').at(-1)?.width === 1280);
  assert.equal(reports(scenario, 'ready').length, 2, 'no reload by the page\'s own Ctrl+R');

  // The page's window.close() closes the window; the program ends with 0.
  await press(scenario, id, 'c');
  const exit = await run.exit;
  assert.equal(exit.code, 0, `status after window.close(): ${JSON.stringify({ ...exit, stderr: exit.stderr.slice(-400) })}`);
});

test('Escape leaves fullscreen while the page is busy; a window that was fullscreen closes with status 0, 10 of 10', { timeout: scaled(240000) }, async (t) => {
  const scenario = await playerScenario('?clickFullscreen&busy');
  t.after(() => scenario.close());
  const statuses = [];
  for (let i = 0; i < 10; i++) {
    const run = scenario.launch(FIXTURE);
    const id = await playerWindow(scenario, i + 1);
    const windowed = geometry(scenario.display, id);
    // The page reports its fullscreen, then hangs (busy) 200 ms later: its
    // pulse stops. A click that a busy machine lost is given again.
    let clicked = 0;
    await scenario.waitFor(`run ${i}: the page fullscreen after a click`, () => {
      if (reports(scenario, 'fullscreen').length === i + 1 && isFullscreen(scenario, id)) return true;
      if (!reports(scenario, 'fullscreen')[i] && Date.now() - clicked > 3000) {
        scenario.display.x('xdotool', ['mousemove', String(windowed.x + 380 + i), String(windowed.y + 580),
          'mousemove', String(windowed.x + 400 + i), String(windowed.y + 600), 'click', '1']);
        clicked = Date.now();
      }
      return false;
    }, 20000);
    const entered = Date.now();
    await scenario.waitFor('the page to hang', () => {
      const last = scenario.requests((r) => r.path === '/report' && r.body?.includes('"beat"')).at(-1);
      return last && Date.now() - last.time > 1000 && Date.now() - entered > 1000;
    }, 15000);
    await press(scenario, id, 'Escape');
    await scenario.waitFor('the window out of fullscreen, page busy', () => {
      const g = geometry(scenario.display, id);
      return !isFullscreen(scenario, id) && g.width === windowed.width && g.height === windowed.height;
    }, 15000);
    closeWindow(scenario.display, id);
    const exit = await run.exit;
    statuses.push(exit.signal ?? exit.code);
    if (exit.code !== 0) t.diagnostic(`run ${i}: ${exit.signal ?? exit.code}: ${exit.stderr.slice(-600)}`);
  }
  assert.deepEqual(statuses, Array(10).fill(0));
});

// A session bus of the test's own, on a socket path (an abstract socket
// would not reach into the network namespace).
async function sessionBus(dir, waitFor) {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1', `--address=unix:path=${join(dir, 'bus')}`],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  let address = '';
  bus.stdout.setEncoding('utf8').on('data', (text) => { address += text; });
  await waitFor('the session bus', () => address.includes('\n'));
  return { address: address.trim(), stop: () => bus.kill('SIGTERM') };
}

test('a second start brings the running player to the front and ends with status 0', { timeout: scaled(90000) }, async (t) => {
  const scenario = await playerScenario('');
  t.after(() => scenario.close());
  const bus = await sessionBus(scenario.dir, scenario.waitFor);
  t.after(() => bus.stop());
  const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
  const first = scenario.launch(FIXTURE, { env });
  const id = await playerWindow(scenario, 1);
  scenario.display.x('xdotool', ['windowminimize', '--sync', String(id)]);
  await scenario.waitFor('the player minimized', () => !geometry(scenario.display, id).mapped);

  const second = await scenario.launch(FIXTURE, { env }).exit;
  assert.equal(second.code, 0, `the second start: ${JSON.stringify(second)}`);
  await scenario.waitFor('the player in front again', () => geometry(scenario.display, id).mapped
    && activeWindow(scenario.display) === id);
  assert.deepEqual(windows(scenario, false), [id], 'no second splash or player');
  assert.equal(reports(scenario, 'ready').length, 1, 'no second page load');
  assert.equal(first.child.exitCode, null, 'the first keeps running');
  closeWindow(scenario.display, id);
  assert.equal((await first.exit).code, 0);
});

// The watch's own account, one line a look while a question waits
// (G_MESSAGES_DEBUG=lumaro): how long, and what the web processes' main
// threads were doing.
function watchLines(run) {
  return [...run.stderr.matchAll(/has not answered for (\d+) s; its (\d+) web processes' main threads: (\w+), (\d+) ms of CPU([^\n]*)/g)]
    .map(([, seconds, processes, thread, cpu, rest]) => ({ seconds: Number(seconds), processes: Number(processes), thread, cpu: Number(cpu),
      dialog: rest.includes('a dialog is open'), waiting: rest.includes('the user waits') }));
}
const ended = (run) => (run.stderr.match(/its web process is ended/g) ?? []).length;

test('a page asleep for good while its video plays, as in the engine\'s deadlock, is ended and loaded again, with no input', { timeout: scaled(120000) }, async (t) => {
  const scenario = await playerScenario('', { mirrors: { 'hung.test': { health: 'hang' } } });
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro' } });
  const id = await playerWindow(scenario, 1);
  // The index in all reports of the first of `kind` after index `after`.
  const next = (kind, after) => scenario.reports().findIndex((r, i) => i > after && r.kind === kind);
  const revealed = scenario.reports().findLastIndex((r) => r.kind === 'ready');
  await scenario.waitFor('the video to play in the shown page', () => next('playing', revealed) > 0, 20000);
  const before = new Set(webProcesses(run.child.pid).map((p) => p.pid));

  await press(scenario, id, 'h');
  await scenario.waitFor('the page to report that it hangs', () => next('hang', revealed) > 0, 15000);
  const hung = next('hang', revealed);
  const asleep = await scenario.waitFor('the page asleep in its request', () => scenario.healthChecks('hung.test')[0], 15000);
  await scenario.waitFor('the page loaded again by itself, playing', () => {
    const loaded = next('ready', hung);
    return loaded > 0 && next('playing', loaded) > 0;
  }, 60000);
  const loadedAgain = scenario.requests((r) => r.path === '/report' && r.body?.includes('"ready"')).at(-1);
  assert.ok(webProcesses(run.child.pid).some((p) => !before.has(p.pid)), 'in a new web process');
  assert.deepEqual(windows(scenario), [id], 'the same window, shown all along');
  // Told by its sleeping thread, not by the long limit for a thread that
  // cannot be read.
  const last = watchLines(run).at(-1);
  assert.equal(last?.thread, 'asleep', `the watch's last look: ${JSON.stringify(last)}`);
  assert.ok(last.seconds < 20, `unanswered for ${last.seconds} s when ended`);
  t.diagnostic(`asleep to ended: ${last.seconds} s unanswered at the watch's last look, ${last.processes} web process(es) read; asleep to loaded again: ${((loadedAgain.time - asleep.time) / 1000).toFixed(1)} s`);

  closeWindow(scenario.display, id);
  assert.equal((await run.ended()).code, 0);
});

test('a page that computes for 30 s, one with an alert() open, and one the user chose to wait for are not ended while their video plays', { timeout: scaled(240000) }, async (t) => {
  // The third computes long enough for the engine's notice and the user's
  // answer, and then sleeps for good.
  const scenario = await playerScenario(`?computeFirst=${scaled(20000)}`, { mirrors: { 'hung.test': { health: 'hang' } } });
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro' } });
  const id = await playerWindow(scenario, 1);
  await scenario.waitFor('the video to play', () => reports(scenario, 'playing').length >= 1, 20000);
  const processes = () => webProcesses(run.child.pid).map((p) => p.pid).sort();
  const before = processes();
  const loads = () => reports(scenario, 'ready').length;

  // 1. Its own work: 30 s on the main thread, no input meanwhile. The same
  // document reports when done, in the same web process.
  await press(scenario, id, 'b');
  const computed = await scenario.waitFor('the page done computing', () => reports(scenario, 'computed')[0], 90000);
  const busiest = Math.max(0, ...watchLines(run).map((l) => l.seconds));
  assert.ok(busiest >= 20, `the watch saw the page unanswered for ${busiest} s only`);
  assert.equal(ended(run), 0, 'no web process ended');
  assert.deepEqual(processes(), before, 'the same web processes');
  assert.equal(loads(), 1, 'no load since');
  t.diagnostic(`computed for ${computed.took} ms; unanswered for up to ${busiest} s, the thread ${[...new Set(watchLines(run).map((l) => l.thread))].join(', ')}`);

  // 2. An alert(), left open past the watch's limits, then answered.
  const seen = watchLines(run).length;
  await press(scenario, id, 'a');
  await scenario.waitFor('the alert up', () => reports(scenario, 'alerting').length, 15000);
  await scenario.waitFor('the watch to see the page with its dialog for 24 s', () =>
    watchLines(run).slice(seen).some((l) => l.dialog && l.seconds >= 24), 60000);
  await press(scenario, id, 'Return');
  await scenario.waitFor('the page on after its alert', () => reports(scenario, 'alerted').length, 15000);
  assert.equal(ended(run), 0, 'no web process ended');
  assert.deepEqual(processes(), before, 'the same web processes');
  assert.equal(loads(), 1, 'no load since');

  // 3. The user chooses to wait: the page computes, the engine notices at
  // the user's input and asks; Wait; then the page sleeps for good, which
  // the watch would end. It lets the page be.
  const notices = () => (run.stderr.match(/notice: site\.test is not responding\./g) ?? []).length;
  const noticesBefore = notices();
  await press(scenario, id, 's');
  await scenario.waitFor('the page computing', () => reports(scenario, 'compute').length === 2, 15000);
  const box = geometry(scenario.display, id);
  let nudge = 0;
  // What the engine said of the page since the first step, for a failure.
  const answers = () => run.stderr.split('\n').filter((l) => /web process (does not answer|answers again)|notice:/.test(l));
  await scenario.waitFor('the notice for the busy page', (see) => {
    see(answers());
    nudge = (nudge + 1) % 20;
    scenario.display.x('xdotool', ['mousemove', String(box.x + 900 + nudge * 10), String(box.y + 600), 'click', '1']);
    return notices() > noticesBefore;
  }, 60000);
  const notice = await scenario.waitFor('the notice on screen',
    () => findWindows(scenario.display, 'Lumaro').find((w) => w !== id));
  // Via the page the clicks went to, the last of which may still be on its way.
  await focusWindow(scenario.display, notice, 'the notice', scenario.waitFor, { via: id });
  scenario.display.x('xdotool', ['key', 'Return']);  // Wait, the first button
  await scenario.waitFor('the notice gone', () => !findWindows(scenario.display, 'Lumaro').includes(notice));
  await scenario.waitFor('the page asleep in its request', () => scenario.healthChecks('hung.test').length, 90000);
  const waited = watchLines(run).length;
  await scenario.waitFor('the watch to see the page asleep, the user waiting, for 24 s', () => {
    const asleep = watchLines(run).slice(waited).filter((l) => l.thread === 'asleep' && l.waiting);
    return asleep.length >= 2 && asleep.at(-1).seconds - asleep[0].seconds >= 24;
  }, 90000);
  assert.equal(ended(run), 0, 'no web process ended');
  assert.deepEqual(processes(), before, 'the same web processes');
  assert.equal(loads(), 1, 'no load since');
});

test('weston: the page fullscreen, Escape out of it, F11 and back, then Ctrl+W ends with status 0', { timeout: scaled(120000) }, async (t) => {
  const scenario = await playerScenario('?clickFullscreen', { display: () => startWeston() });
  t.after(() => scenario.close());
  const desktop = scenario.display;
  const run = scenario.launch(FIXTURE);
  const player = async () => (await desktop.windows()).filter((w) => w.title === 'Lumaro' && w.width >= 1280);
  const [windowed] = await scenario.waitFor('the player window', async () => {
    const found = await player();
    return reports(scenario, 'ready').length >= 1 && found.length === 1 && (await desktop.windows())
      .filter((w) => w.title === 'Lumaro').length === 1 ? found : null;
  }, 40000);
  const covers = (w) => w && w.width === SCREEN.width && w.height === SCREEN.height;

  desktop.click(windowed.x + 400, windowed.y + 500);
  await scenario.waitFor('the page fullscreen', async () => reports(scenario, 'fullscreen').at(-1)?.fullscreen === 'HTML'
    && covers((await player())[0]), 15000);
  desktop.key('Escape');
  await scenario.waitFor('the window size back', async () => {
    const [w] = await player();
    return !covers(w) && w.width === windowed.width && w.height === windowed.height
      && reports(scenario, 'fullscreen').at(-1)?.fullscreen === null;
  }, 15000);
  desktop.key('F11');
  await scenario.waitFor('F11 fullscreen', async () => covers((await player())[0]), 15000);
  desktop.key('F11');
  await scenario.waitFor('F11 back', async () => (await player())[0]?.width === windowed.width, 15000);
  desktop.key('ctrl+w');
  const exit = await run.exit;
  assert.equal(exit.code, 0, `status after Ctrl+W: ${exit.signal ?? exit.code} ${exit.stderr.slice(-400)}`);
});

// A session bus of the test's own with the stand-in screen-saver service
// on it: the program's environment for it, each call the service took, and
// the inhibits not yet released.
async function screenSaverService(scenario, t) {
  const bus = await sessionBus(scenario.dir, scenario.waitFor);
  t.after(() => bus.stop());
  const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
  const service = spawn('/usr/bin/python3', [SCREEN_SAVER, 'service'], {
    env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => service.kill('SIGTERM'));
  const calls = [];
  createInterface({ input: service.stdout }).on('line', (line) => calls.push(JSON.parse(line)));
  await scenario.waitFor('the stand-in screen saver', () => calls.some((c) => c.call === 'ready'));
  const released = (cookie) => calls.some((c) => c.call === 'UnInhibit' && c.cookie === cookie);
  const held = () => calls.filter((c) => c.call === 'Inhibit' && !released(c.cookie));
  return { env, calls, held };
}

test('while a video plays, muted too, the screen stays awake: the session\'s screen-saver service and the X screen saver', { timeout: scaled(90000) }, async (t) => {
  const scenario = await playerScenario('');
  t.after(() => scenario.close());
  const { env, calls, held } = await screenSaverService(scenario, t);
  const { display } = scenario;
  const x = () => JSON.parse(execFileSync('/usr/bin/python3', [SCREEN_SAVER, 'x-state'], { env: display.env }));
  const xAwake = () => { const { state, idle } = x(); return state === 'off' && idle > 4500; };
  const xAsleep = () => x().state === 'on';
  const seen = (error) => { throw new Error(`${error.message}; calls ${JSON.stringify(calls)}, X ${JSON.stringify(x())}`); };

  const run = scenario.launch(FIXTURE, { env });
  const id = await playerWindow(scenario, 1);
  await scenario.waitFor('the video to play', () => reports(scenario, 'playing').length >= 1, 20000);
  // From now on the X screen saver comes on after 3 s without input, unless
  // suspended. (Not before: a busy machine can take longer than that to get
  // the video playing, and a suspended saver that is already on stays on.)
  execFileSync('xset', ['s', 'reset'], { env: display.env });
  execFileSync('xset', ['s', '3', '0'], { env: display.env });
  await scenario.waitFor('the screen kept awake', () => held().length === 1 && xAwake(), 15000).catch(seen);
  assert.equal(held()[0].application, 'Lumaro');

  await press(scenario, id, 'p');  // the page pauses its video
  await scenario.waitFor('the screen let sleep', () => !held().length && xAsleep(), 15000).catch(seen);
  await press(scenario, id, 'p');  // and plays it again
  await scenario.waitFor('awake again', () => held().length === 1 && xAwake(), 15000).catch(seen);

  closeWindow(display, id);
  assert.equal((await run.exit).code, 0);
  await scenario.waitFor('the inhibit released with the window', () => !held().length, 10000).catch(seen);
});

test('a playing video that the page removes lets the screen sleep and ends the questions; one in a shadow root counts too', { timeout: scaled(120000) }, async (t) => {
  const scenario = await playerScenario('?shadow');
  t.after(() => scenario.close());
  const { env, calls, held } = await screenSaverService(scenario, t);
  const seen = (error) => { throw new Error(`${error.message}; calls ${JSON.stringify(calls)}`); };

  const run = scenario.launch(FIXTURE, { env: { ...env, G_MESSAGES_DEBUG: 'lumaro' } });
  const id = await playerWindow(scenario, 1);
  await scenario.waitFor('the video in the shadow root to play', () => reports(scenario, 'playing').length >= 1, 20000);
  await scenario.waitFor('the screen kept awake for it', () => held().length === 1, 15000).catch(seen);
  const asking = /a video plays: the page is asked/g;
  const stopped = /no video plays: the questions end/g;
  const count = (pattern) => (run.stderr.match(pattern) ?? []).length;
  await scenario.waitFor('the watch asking', () => count(asking) > count(stopped));

  await press(scenario, id, 'd');  // the page removes its video
  await scenario.waitFor('the page to report the removal', () => reports(scenario, 'removed').length, 15000);
  await scenario.waitFor('the screen let sleep', () => !held().length, 15000).catch(seen);
  await scenario.waitFor('the questions to end', () => count(asking) === count(stopped), 15000);
  assert.equal(reports(scenario, 'ready').length, 1, 'no load since');
  closeWindow(scenario.display, id);
  assert.equal((await run.exit).code, 0);
});

test('a file dragged in from another program is refused; the player plays on', { timeout: scaled(90000) }, async (t) => {
  const scenario = await playerScenario('');
  t.after(() => scenario.close());
  const { display } = scenario;
  const run = scenario.launch(FIXTURE);
  const id = await playerWindow(scenario, 1);
  const player = geometry(display, id);
  const file = join(scenario.dir, 'dropped.mp4');
  copyFileSync(join(playerFolder(), 'clip.mp4'), file);
  const source = spawn('/usr/bin/python3', [DRAG_SOURCE, `file://${file}`], { env: display.env, stdio: ['ignore', 'pipe', 'ignore'] });
  t.after(() => source.kill('SIGTERM'));
  const said = [];
  createInterface({ input: source.stdout }).on('line', (line) => said.push(line));
  await scenario.waitFor('the drag source', () => said.includes('ready') && findWindows(display, 'Drag source').length);
  const [from] = findWindows(display, 'Drag source');
  const box = geometry(display, from);
  // A user's drag: press, move in steps across to the player, release.
  const to = [player.x + 600, player.y + 400];
  const steps = [0.25, 0.5, 0.75, 1].flatMap((f) => ['mousemove', String(Math.round(box.x + 100 + (to[0] - box.x - 100) * f)),
    String(Math.round(box.y + 100 + (to[1] - box.y - 100) * f)), 'sleep', '0.2']);
  display.x('xdotool', ['mousemove', String(box.x + 100), String(box.y + 100), 'mousedown', '1', 'sleep', '0.2',
    ...steps, 'mousemove', String(to[0] + 5), String(to[1]), 'sleep', '0.3', 'mouseup', '1']);
  await scenario.waitFor('the drag to end', () => said.includes('ended'), 15000);
  assert.ok(said.some((line) => line.startsWith('refused')), `the drop was taken: ${said.join(', ')}`);
  // The player's page is still there and answers.
  await press(scenario, id, 'ctrl+r');
  await scenario.waitFor('the player page to answer', () => reports(scenario, 'page-key').length === 1);
  assert.equal(reports(scenario, 'ready').length, 1, 'no load since');
  assert.equal(scenario.requests((r) => r.path === '/tvz10/').length, 2);
  closeWindow(display, id);
  assert.equal((await run.exit).code, 0);
});
