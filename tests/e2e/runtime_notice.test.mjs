// The notice on a machine without WebKitGTK: the real program in a real X
// server with a window manager, the engine library hidden from it alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { scaled, startDisplay, until } from './lib/display.mjs';
import { LUMARO as program } from './lib/harness.mjs';
import { outputFile } from './lib/processes.mjs';

const libDir = '/usr/lib/x86_64-linux-gnu';
const webkitLibrary = readdirSync(libDir).find((name) => name.startsWith('libwebkit2gtk-4.1.so.0.'));
const canHideEngine = process.getuid?.() === 0 && webkitLibrary !== undefined;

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

// The program in a mount namespace of its own, where the engine library is an
// empty file, so the dynamic loader refuses it as on a machine without it.
function runWithoutEngine(env) {
  // Its stderr goes to a file, never to a pipe left full while a tool runs.
  const stderr = outputFile(join(scratch, `stderr-${started.length + 1}.txt`));
  const child = startProcess(
    'unshare',
    ['-m', '--propagation', 'private', 'sh', '-c', 'mount --bind "$1" "$2" && exec "$3"', 'sh',
     emptyFile, join(libDir, webkitLibrary), program],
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
