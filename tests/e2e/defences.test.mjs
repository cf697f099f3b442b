// What a remote player may not do to the user's desktop: nag with save
// dialogs, hog the machine's memory, or take the focus from another program.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, rmdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { activeWindow, closeWindow, findWindows, focusWindow, geometry, property } from './lib/display.mjs';
import { FIXTURE, outputPath, scaled, startScenario } from './lib/harness.mjs';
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

// The user answers a password prompt, as the hostile site's private page wants.
// `parent`: a window the program may have asked to activate meanwhile.
async function logIn(scenario, prompt, parent) {
  const { display } = scenario;
  await focusWindow(display, prompt, 'the prompt', scenario.waitFor, { via: parent });
  display.x('xdotool', ['type', 'user']);
  display.x('xdotool', ['key', 'Tab']);
  display.x('xdotool', ['type', 'secret']);
  display.x('xdotool', ['key', 'Return']);
}

test('a recovery load while another program has the focus: the focus stays there, the player asks for attention', { timeout: scaled(120000) }, async (t) => {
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
  await focusWindow(display, otherWindow, 'the other program', scenario.waitFor);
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
  await focusWindow(display, site, 'the player', scenario.waitFor);
  await scenario.waitFor('the request for attention to go', () =>
    !property(display, site, '_NET_WM_STATE').includes('DEMANDS_ATTENTION')
    && !/urgent/i.test(property(display, site, 'WM_HINTS')));
  closeWindow(display, site);
  assert.equal((await run.exit).code, 0);
});

test('a page that asks for a download again and again: none while minimized, one dialog, then none for the rest of the run whatever the user clicks', { timeout: scaled(120000) }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/nag.html?quiet' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const { display } = scenario;
  const dialogs = () => findWindows(display, 'Save File');
  const tries = () => scenario.requests((r) => r.path === '/tvz10/hostile/attachment');
  const press = async (id, key) => {
    await focusWindow(display, id, 'the dialog', scenario.waitFor);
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
  // A key in the player, as the user types it.
  const key = async (name) => {
    const since = Date.now();
    await focusWindow(display, site, 'the player', scenario.waitFor);
    display.x('xdotool', ['key', name]);
    await scenario.waitFor(`the page to see the key ${name}`, () =>
      reports(scenario, 'key').some((r) => r.time >= since && r.key === name));
  };

  const run = scenario.launch(FIXTURE);
  const site = await playerWindow(scenario);
  // The page asks only behind the user's back. Minimized, the window counts
  // as hidden.
  await key('h');
  display.x('xdotool', ['windowminimize', String(site)]);
  await scenario.waitFor('the player minimized', () => property(display, site, '_NET_WM_STATE').includes('HIDDEN'));
  await quiet('while the player is minimized', 4);

  // Back on screen, the page asking all the time: one dialog.
  await key('n');
  const [first] = await scenario.waitFor('a dialog once the player is back', () => (dialogs().length ? dialogs() : null), 20000);
  await press(first, 'Escape');
  await scenario.waitFor('the dialog to close', () => dialogs().length === 0);
  await quiet('after the cancel', 8);

  // The user clicks into the player and types in it: a click is no request
  // for the page's file.
  const box = geometry(display, site);
  display.x('xdotool', ['mousemove', String(box.x + box.width / 2), String(box.y + box.height / 2), 'click', '1']);
  await quiet('after a click in the player', 4);
  await key('x');
  await quiet('after a key in the player', 4);
  closeWindow(display, site);
  assert.equal((await run.exit).code, 0);
});

// A memory control group for one run, if this machine has a memory
// controller (cgroup v2, else v1): the program takes a quarter of its limit
// as the limit of each web process. `mount`: the shell commands that show
// the group's file system under /sys again, which `ip netns exec` mounts
// afresh for the network namespace.
function memoryGroup(bytes) {
  for (const [root, controller, file, mount] of [
    ['/sys/fs/cgroup', 'cgroup.controllers', 'memory.max', 'mount -t cgroup2 none /sys/fs/cgroup'],
    ['/sys/fs/cgroup/memory', 'memory.limit_in_bytes', 'memory.limit_in_bytes',
      'mount -t tmpfs none /sys/fs/cgroup && mkdir /sys/fs/cgroup/memory && mount -t cgroup -o memory none /sys/fs/cgroup/memory'],
  ]) {
    if (!existsSync(join(root, controller))) continue;
    const dir = join(root, `lumaro-e2e-${process.pid}`);
    mkdirSync(dir);
    writeFileSync(join(dir, file), String(bytes));
    return { procs: join(dir, 'cgroup.procs'), mount, remove: () => rmdirSync(dir) };
  }
  return null;
}

test('a page that takes memory without end: its web process is ended at the limit, and the player comes back', { timeout: scaled(120000) }, async (t) => {
  const groupBytes = 1024 * 1024 * 1024;
  const group = memoryGroup(groupBytes);
  assert.ok(group, 'this test needs a memory control group (run as root)');
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/greedy.html' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(async () => {
    await scenario.close();
    group.remove();
  });
  // Joined before the program starts, so its web processes are in the group too.
  writeFileSync(join(scenario.dir, 'in-group.sh'), `${group.mount} && echo $$ > ${group.procs} && exec "$@"\n`);
  const run = scenario.launch('sh', { args: [join(scenario.dir, 'in-group.sh'), FIXTURE],
    env: { G_MESSAGES_DEBUG: 'lumaro' } });
  const site = await playerWindow(scenario).catch((e) => { throw new Error(`${e.message}; stderr: ${run.stderr}`); });
  const limitMiB = Number(await scenario.waitFor('the memory limit on stderr', () =>
    /web process memory limit: (\d+) MiB/.exec(run.stderr)?.[1]));
  assert.equal(limitMiB, groupBytes / 4 / 1024 / 1024, 'a quarter of the control group\'s memory');

  const grown = () => reports(scenario, 'grown');
  await scenario.waitFor('the page to grow', () => grown().length > 0);
  const greedy = grown()[0].document;
  await scenario.waitFor('the engine to end the web process', () =>
    run.stderr.includes('main: web process ended over the memory limit'), 60000);
  const most = Math.max(...grown().filter((r) => r.document === greedy).map((r) => r.mib));
  t.diagnostic(`the page held ${most} MiB when its process was ended (limit ${limitMiB} MiB)`);
  assert.ok(most >= limitMiB / 2 && most < groupBytes / 1024 / 1024, `ended near the limit, not by the kernel: ${most} MiB`);

  const ended = Date.now();
  await scenario.waitFor('the player beating again', () =>
    beats(scenario).some((b) => b.time > ended && b.document !== greedy), 30000);
  assert.deepEqual(findWindows(scenario.display, 'Lumaro'), [site], 'on screen all along');
  closeWindow(scenario.display, site);
  assert.equal((await run.exit).code, 0);
});

test('password prompts: none for a frame of another site; the page\'s own names its host without a port', { timeout: scaled(120000) }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/auth.html' } }],
    extraHosts: { 'site.test': '127.0.0.1', 'other.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const { display } = scenario;
  const prompts = () => findWindows(display, 'Authentication [Rr]equired.*');
  const run = scenario.launch(FIXTURE);
  const site = await playerWindow(scenario);
  // The frame's challenge was answered (the frame shows the server's refusal), with no prompt.
  await scenario.waitFor('the other site\'s frame to load', () => reports(scenario, 'framed').length > 0
    && scenario.requests((r) => r.host === 'other.test' && r.path === '/tvz10/hostile/private').length > 0)
    .catch((e) => { throw new Error(`${e.message}; prompts: ${JSON.stringify(prompts())}`); });
  assert.deepEqual(prompts(), [], 'no prompt for the frame of other.test');
  // The page's script makes the frame: the held first load makes none.
  assert.equal(scenario.requests((r) => r.host === 'other.test').length,
    scenario.requests((r) => r.path === '/tvz10/hostile/auth.html').length - 1, 'one try per frame, no loop');

  await focusWindow(display, site, 'the player', scenario.waitFor);
  display.x('xdotool', ['key', 'p']);
  const [prompt] = await scenario.waitFor('the prompt for the page\'s own private page', () => {
    const found = prompts();
    return found.length ? found : null;
  });
  assert.equal(findWindows(display, 'Authentication required by site.test').length, 1,
    `the prompt names the host alone: ${property(display, prompt, 'WM_NAME')}`);
  await logIn(scenario, prompt);
  await scenario.waitFor('the private page, unlocked', () => reports(scenario, 'unlocked').some((r) => r.host === 'site.test'));
  closeWindow(display, site);
  assert.equal((await run.exit).code, 0);
});

test('a password prompt of a frame of the site\'s own waits until the player is shown, and is answered there', { timeout: scaled(120000) }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/authframe.html' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const { display } = scenario;
  const prompts = () => findWindows(display, 'Authentication required by site\\.test');
  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro' } });
  // The hidden window's frame asks: nothing on screen but the splash.
  await scenario.waitFor('the hidden window\'s prompt held', (see) => {
    assert.deepEqual(prompts(), [], 'no prompt over the splash');
    see(run.stderr.split('\n').filter((l) => l.includes('password prompt')));
    return run.stderr.includes('password prompt for site.test: once the window is shown');
  }, 30000);
  // Its load waits for the frame: the watchdog shows the player.
  const site = await scenario.waitFor('the player window on screen', () => {
    const shown = findWindows(display, 'Lumaro');
    const player = shown.length === 1 && geometry(display, shown[0])?.width >= 1280 ? shown[0] : null;
    if (!player) assert.deepEqual(prompts(), [], 'no prompt before the player is shown');
    return player;
  }, 30000);
  const [prompt] = await scenario.waitFor('the prompt over the shown player', () => (prompts().length ? prompts() : null));
  // The prompt maps as the player does, before the reveal asks the window
  // manager to activate the player, which can take the focus from it.
  await logIn(scenario, prompt, site);
  await scenario.waitFor('the frame, unlocked', () => reports(scenario, 'unlocked').some((r) => r.host === 'site.test'));
  closeWindow(display, site);
  assert.equal((await run.exit).code, 0);
});
