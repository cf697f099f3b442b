// Running the Windows build under Wine: one prefix per test run (made by
// scripts/test-windows.sh, or here when a file runs alone), the program
// copied into a folder of its own per case, and Wine's trace of MessageBoxW.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import { scaled, startDisplay } from '../e2e/lib/display.mjs';
import { outputFile } from '../e2e/lib/processes.mjs';

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// The Windows folder is named after the build folder, as scripts/test-windows.sh makes it.
export const BUILD = resolve(REPO, `${process.env.LUMARO_BUILD_DIR ?? 'build'}-windows`);
export const EXE = join(BUILD, 'bin/lumaro.exe');
let runs = 0;
export const SHOTS = process.env.LUMARO_SCREENSHOTS ?? join(BUILD, 'screenshots');
mkdirSync(SHOTS, { recursive: true });

export function winePrefix() {
  if (process.env.WINEPREFIX) return process.env.WINEPREFIX;
  const prefix = mkdtempSync(join(tmpdir(), `lumaro-wine-${process.pid}-`));
  execFileSync('wineboot', ['-i'], { env: wineEnv(prefix), stdio: 'ignore', timeout: scaled(180000) });
  // Wine's desktop process keeps the display of a session's first program:
  // the windowed runs must start a new session.
  execFileSync('wineserver', ['-w'], { env: wineEnv(prefix), stdio: 'ignore', timeout: scaled(120000) });
  process.env.WINEPREFIX = prefix;
  return prefix;
}

// One test file's Wine session: the prefix, a scratch folder and an X
// display with a window manager, made before its tests and taken down after
// them with every child it `started`.
export function wineSession(name) {
  const session = { started: [] };
  before(async () => {
    assert.ok(existsSync(EXE), `build the Windows folder first: ${EXE}`);
    session.prefix = winePrefix();
    session.scratch = mkdtempSync(join(tmpdir(), `lumaro-${name}-${process.pid}-`));
    session.screen = await startDisplay();
  });
  after(async () => {
    for (const child of session.started) if (child.exitCode === null) child.kill('SIGKILL');
    await session.screen?.stop();
    if (session.scratch) rmSync(session.scratch, { recursive: true, force: true });
  });
  return session;
}

export function wineEnv(prefix, extra = {}) {
  const env = { ...process.env, WINEPREFIX: prefix, WINEARCH: 'win64', WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=', ...extra };
  for (const name of ['LANGUAGE', 'LC_MESSAGES', 'WAYLAND_DISPLAY']) delete env[name];
  return env;
}

// lumaro.exe alone in a new folder, with the stand-in loader `standin`
// (a folder name under build-windows/standins/) beside it, or none.
export function installCopy(scratch, name, standin) {
  const folder = join(scratch, name);
  mkdirSync(folder);
  copyFileSync(EXE, join(folder, 'lumaro.exe'));
  if (standin) copyFileSync(join(BUILD, 'standins', standin, 'WebView2Loader.dll'), join(folder, 'WebView2Loader.dll'));
  return join(folder, 'lumaro.exe');
}

// Wine's stderr goes to a file beside the program, never to a pipe that
// would stall it while this process runs a tool.
export function runWine(program, { env, cwd }) {
  const stderr = outputFile(join(dirname(program), `stderr-${runs++}.txt`));
  const child = spawn('wine', [program], { env, cwd, stdio: ['ignore', 'ignore', stderr.fd] });
  Object.defineProperty(child, 'stderrText', { get: () => stderr.text() });
  child.ended = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  return child;
}

export async function exited(child, ms) {
  return Promise.race([child.ended, sleep(scaled(ms), undefined, { ref: false }).then(() => ({ timedOut: true }))]);
}

// The texts MessageBoxW was given, from WINEDEBUG=+msgbox: L"..." with
// \n and \XXXX (hex UTF-16 units) escapes.
export function messageBoxTexts(stderr) {
  return [...stderr.matchAll(/MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"/g)].map(([, text]) =>
    text.replace(/\\([0-9a-f]{4}|.)/g, (_, escape) => {
      if (escape.length === 4) return String.fromCharCode(parseInt(escape, 16));
      return { n: '\n', r: '\r', t: '\t' }[escape] ?? escape;
    }));
}

// The window manager's client windows by title. Wine writes the exact title
// in _NET_WM_NAME; WM_NAME holds an ASCII approximation where the system
// has no locale for the language (as here for pt_BR), so xdotool's name
// search cannot be used.
export function clientWindows(screen) {
  let list = '';
  try {
    list = screen.x('xprop', ['-root', '_NET_CLIENT_LIST']);
  } catch { /* none yet */ }
  return (list.match(/0x[0-9a-f]+/g) ?? []).map((id) => {
    let name = '';
    try {
      name = screen.x('xprop', ['-id', id, '_NET_WM_NAME']);
    } catch { /* gone meanwhile */ }
    const title = /= "(.*)"$/m.exec(name)?.[1] ?? '';
    return { id: Number(id), title };
  });
}
