// The notice on a machine without WebKitGTK: the real program in a real X
// server with a window manager, the engine library (or a part of it) hidden
// from it alone. And on a machine with it, the splash's first frame before
// the engine is loaded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  closeSync, copyFileSync, existsSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { SCREEN, findWindows, scaled, startDisplay, until } from './lib/display.mjs';
import { BUILD, LUMARO as program } from './lib/harness.mjs';
import { outputFile, webProcesses } from './lib/processes.mjs';
import { countPixels, openScreen } from './lib/xscreen.mjs';

const libDir = '/usr/lib/x86_64-linux-gnu';
const webkitLibrary = readdirSync(libDir).find((name) => name.startsWith('libwebkit2gtk-4.1.so.0.'));
const canHideEngine = process.getuid?.() === 0 && webkitLibrary !== undefined;
const engineModule = join(BUILD, 'lib/lumaro/lumaro-webkit.so');
const engineGate = join(BUILD, 'tests/e2e/engine-gate.so');

const installLine = 'sudo apt install libwebkit2gtk-4.1-0';
const notices = [
  {
    lang: 'en_US.UTF-8',
    title: 'Incompatible computer',
    sentence: 'Lumaro requires the WebKitGTK web engine, which is not installed on this computer.',
    leadIn: 'Install it with:',
  },
  {
    lang: 'de_AT.UTF-8',
    title: 'Inkompatibler Computer',
    sentence: 'Lumaro benötigt die Web-Engine WebKitGTK, die auf diesem Computer nicht installiert ist.',
    leadIn: 'Installieren mit:',
  },
  {
    lang: 'pt_BR.UTF-8',
    title: 'Computador incompatível',
    sentence: 'O Lumaro precisa do mecanismo web WebKitGTK, que não está instalado neste computador.',
    leadIn: 'Instale com:',
  },
];

let scratch;
let emptyFile;
let screen;
let display;
const started = [];

function startProcess(command, args, options = {}) {
  const child = spawn(command, args, { stdio: 'ignore', ...options });
  started.push(child);
  return child;
}

function exited(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) {
    return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
  }
  return Promise.race([
    new Promise((done) => child.once('exit', (code, signal) => done({ code, signal }))),
    sleep(scaled(ms), undefined, { ref: false }).then(() => ({ timedOut: true })),
  ]);
}

function x(command, ...args) {
  try {
    return screen.x(command, args).trim();
  } catch {
    return '';  // xdotool search exits 1 when nothing matches
  }
}

const clientWindows = () => (x('xprop', '-root', '_NET_CLIENT_LIST').match(/0x[0-9a-f]+/g) ?? []).map(Number);

// The program in a mount namespace of its own, where the engine library (or
// another file) is an empty file, so the dynamic loader refuses it as on a
// machine without it.
function runWithoutEngine(env, { hidden = join(libDir, webkitLibrary), by = emptyFile } = {}) {
  // Its stderr goes to a file, never to a pipe left full while a tool runs.
  const stderr = outputFile(join(scratch, `stderr-${started.length + 1}.txt`));
  const child = startProcess(
    'unshare',
    ['-m', '--propagation', 'private', 'sh', '-c', 'mount --bind "$1" "$2" && exec "$3"', 'sh',
     by, hidden, program],
    { env, stdio: ['ignore', 'ignore', stderr.fd] });
  Object.defineProperty(child, 'stderrText', { get: () => stderr.text() });
  return child;
}

function userEnv(overrides) {
  const env = { ...process.env, ...overrides };
  for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'WAYLAND_DISPLAY']) delete env[name];
  return env;
}

// Threads that the program itself starts keep its name; GLib and GTK name
// theirs (gmain, gdbus, pool-…).
function threadsNamedLikeTheProgram(pid) {
  const main = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  return readdirSync(`/proc/${pid}/task`)
    .filter((tid) => Number(tid) !== pid)
    .map((tid) => ({ tid, name: readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim() }))
    .filter(({ name }) => name === main);
}

before(async () => {
  if (!canHideEngine) return;
  assert.ok(existsSync(program), `build the program first: ${program}`);
  scratch = mkdtempSync(join(tmpdir(), 'lumaro-notice-'));
  emptyFile = join(scratch, 'empty');
  writeFileSync(emptyFile, '');

  screen = await startDisplay();
  display = screen.display;
});

after(async () => {
  for (const child of started.reverse()) {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      if ((await exited(child, 3000)).timedOut) child.kill('SIGKILL');
    }
  }
  await screen?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('the notice is the only window, takes the focus and goes with Enter', { skip: !canHideEngine && 'needs root and WebKitGTK installed' }, async (t) => {
  for (const notice of notices) {
    await t.test(notice.lang, async (t) => {
      const child = runWithoutEngine(userEnv({ DISPLAY: display, LANG: notice.lang }));
      t.after(() => child.kill('SIGKILL'));  // a no-op once it has ended
      const titlePattern = `^${notice.title}$`;
      const dialog = Number(await until(`the "${notice.title}" box`,
        () => x('xdotool', 'search', '--onlyvisible', '--name', titlePattern).split('\n')[0]));

      await until('the box to take the focus', () => Number(x('xdotool', 'getactivewindow')) === dialog, 5000);
      assert.deepEqual(clientWindows(), [dialog], 'no window but the notice');
      assert.equal(x('xdotool', 'search', '--onlyvisible', '--name', '^Lumaro$'), '');
      assert.doesNotMatch(x('xprop', '-id', String(dialog), '_NET_WM_STATE'), /SKIP_TASKBAR/);
      assert.deepEqual(threadsNamedLikeTheProgram(child.pid), [], 'the notice starts no thread of ours');

      // Typed at whatever has the focus, as a user's key would be.
      x('xdotool', 'key', 'Return');
      const end = await exited(child, 5000);
      assert.deepEqual(end, { code: 0, signal: null }, child.stderrText);
      // The window manager lets go of the box a moment after the process ends.
      await until('the box to go', () => clientWindows().length === 0, 5000);
    });
  }
});

test('without a display the notice goes to stderr', { skip: !canHideEngine && 'needs root and WebKitGTK installed' }, async () => {
  const env = userEnv({ LANG: 'pt_BR.UTF-8' });
  delete env.DISPLAY;
  const child = runWithoutEngine(env);
  const end = await exited(child, 10000);
  assert.deepEqual(end, { code: 0, signal: null }, child.stderrText);
  const pt = notices.find((notice) => notice.lang === 'pt_BR.UTF-8');
  assert.ok(child.stderrText.includes(`${pt.title}\n\n${pt.sentence}\n\n${pt.leadIn}\n${installLine}\n`),
    child.stderrText);
});

// Every window list the window manager announced while the program ran, from
// `xprop -spy`, which prints the list at once and then each change.
async function watchClientLists(t) {
  const file = join(scratch, `clients-${started.length}`);
  const out = openSync(file, 'w');
  const spy = startProcess('xprop', ['-display', display, '-root', '-spy', '_NET_CLIENT_LIST'],
    { stdio: ['ignore', out, 'ignore'] });
  closeSync(out);
  t.after(() => spy.kill('SIGKILL'));
  const lists = () => readFileSync(file, 'utf8').split('\n').filter(Boolean)
    .map((line) => (line.match(/0x[0-9a-f]+/g) ?? []).map(Number));
  await until('xprop to report the window list', () => lists().length > 0);
  return lists;
}

test('a part of the engine missing deeper down: the notice alone, no window before it', { skip: !canHideEngine && 'needs root and WebKitGTK installed' }, async (t) => {
  const javascriptCore = readdirSync(libDir).find((name) => name.startsWith('libjavascriptcoregtk-4.1.so.0.'));
  for (const [name, hidden] of [['the script engine library', join(libDir, javascriptCore)],
                                ["the program's engine module", engineModule]]) {
    await t.test(name, async (t) => {
      const lists = await watchClientLists(t);
      const child = runWithoutEngine(userEnv({ DISPLAY: display, LANG: 'en_US.UTF-8' }), { hidden });
      t.after(() => child.kill('SIGKILL'));
      const dialog = Number(await until('the notice box',
        () => x('xdotool', 'search', '--onlyvisible', '--name', `^${notices[0].title}$`).split('\n')[0]));
      x('xdotool', 'key', 'Return');
      assert.deepEqual(await exited(child, 5000), { code: 0, signal: null }, child.stderrText);
      await until('the box to go', () => clientWindows().length === 0, 5000);
      const shown = lists().flat().filter((id) => id !== dialog);
      assert.deepEqual(shown, [], `windows besides the notice (${dialog}) in ${JSON.stringify(lists())}`);
    });
  }
});

test('the splash is on screen before the engine module is loaded, and the engine then carries on in it', { skip: !canHideEngine && 'needs root and WebKitGTK installed' }, async (t) => {
  assert.ok(existsSync(engineGate), `build the test module first: ${engineGate}`);
  const realModule = join(scratch, 'lumaro-webkit.so');
  copyFileSync(engineModule, realModule);
  const gate = join(scratch, 'gate');
  execFileSync('mkfifo', [gate]);
  const child = runWithoutEngine(
    userEnv({ DISPLAY: display, LUMARO_TEST_GATE: gate, LUMARO_TEST_MODULE: realModule }),
    { hidden: engineModule, by: engineGate });
  t.after(() => child.kill('SIGKILL'));

  const [splash] = await until('the splash window', () => {
    const windows = findWindows(screen, 'Lumaro');
    return windows.length > 0 && windows;
  });
  const pixels = await openScreen(display);
  t.after(() => pixels.close());
  const side = 460;
  const box = { x: (SCREEN.width - side) / 2, y: (SCREEN.height - side) / 2, width: side, height: side };
  const isLime = (r, g, b) => g > 200 && r > 100 && r < 200 && b < 80;
  const logo = await until('the logo in the splash', async () => {
    const lime = await countPixels(pixels, box, isLime);
    return lime > 2000 && lime;
  });
  const maps = () => readFileSync(`/proc/${child.pid}/maps`, 'utf8');
  assert.doesNotMatch(maps(), /libwebkit2gtk/, `the engine is loaded while the gate is shut (logo: ${logo} px)`);
  assert.equal(child.exitCode, null, child.stderrText);

  closeSync(openSync(gate, 'w'));  // lets the module load
  await until('a web process of the splash', () => webProcesses(child.pid).length > 0, 30000);
  assert.match(maps(), /libwebkit2gtk/);
  assert.deepEqual(findWindows(screen, 'Lumaro'), [splash], 'the splash is the same one window');
});
