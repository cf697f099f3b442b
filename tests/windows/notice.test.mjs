// lumaro.exe under Wine, in a real X server with a window manager: the
// runtime check through the WebView2 loader it finds (none, or one of our
// stand-ins), the notice in the user's language, and how the process ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { activeWindow, screenshot, until } from '../e2e/lib/display.mjs';
import { BUILD, SHOTS, clientWindows, exited, installCopy, messageBoxTexts, runWine, wineEnv, wineSession } from './lib.mjs';

const address = 'https://go.microsoft.com/fwlink/p/?LinkId=2124703';
const notices = [
  {
    locale: 'en_US.UTF-8',
    title: 'Incompatible computer',
    sentence: 'Lumaro requires the Microsoft Edge WebView2 Runtime, which is not installed on this computer.',
    leadIn: 'Download it from:',
  },
  {
    locale: 'de_AT.UTF-8',
    title: 'Inkompatibler Computer',
    sentence: 'Lumaro benötigt die Microsoft Edge WebView2 Runtime, die auf diesem Computer nicht installiert ist.',
    leadIn: 'Herunterladen unter:',
  },
  {
    locale: 'pt_BR.UTF-8',
    title: 'Computador incompatível',
    sentence: 'O Lumaro precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.',
    leadIn: 'Baixe e instale em:',
  },
];
const [english] = notices;
// The C runtime writes stderr in text mode: the line ends CR LF.
// Our version-only stand-in reports a runtime but cannot create an environment.
const noEnvironment = 'error while running Lumaro application: the WebView2 loader cannot create an environment\r\n';

const session = wineSession('windows');

function start(program, { locale = english.locale, cwd } = {}) {
  // Wine takes the user's interface language from LC_ALL (or LANG).
  const env = wineEnv(session.prefix, { DISPLAY: session.screen.display, LANG: locale, LC_ALL: locale, WINEDEBUG: '-all,+msgbox' });
  const child = runWine(program, { env, cwd });
  session.started.push(child);
  return child;
}

// Waits for the notice, checks what it shows, keeps a screenshot and
// dismisses it with a real Return key; answers how the process ended.
async function expectNotice(child, notice, shot) {
  const box = await until(`the "${notice.title}" box`,
    () => clientWindows(session.screen).find((window) => window.title === notice.title), 60000);
  await until('the box to take the focus', () => activeWindow(session.screen) === box.id, 10000);
  assert.deepEqual(clientWindows(session.screen), [box], 'no other window');
  assert.deepEqual(messageBoxTexts(child.stderrText),
    [`${notice.sentence}\n\n${notice.leadIn}\n${address}`]);
  screenshot(session.screen, join(SHOTS, shot));
  // Typed at whatever has the focus, as a user's key would be.
  session.screen.x('xdotool', ['key', 'Return']);
  const end = await exited(child, 20000);
  await until('the box to go', () => clientWindows(session.screen).length === 0, 10000);
  return end;
}

test('without WebView2Loader.dll the notice shows in the user\'s language and Return ends with 0', async (t) => {
  for (const notice of notices) {
    await t.test(notice.locale, async () => {
      const child = start(installCopy(session.scratch, `bare-${notice.locale}`), { locale: notice.locale });
      const end = await expectNotice(child, notice, `windows-notice-${notice.locale.slice(0, 2)}.png`);
      assert.deepEqual(end, { code: 0, signal: null }, child.stderrText);
    });
  }
});

test('a loader that cannot answer, has no query, or names a runtime older than the environment asks for: the notice', async (t) => {
  for (const standin of ['failure', 'no_entry', 'old']) {
    await t.test(standin, async () => {
      const child = start(installCopy(session.scratch, standin, standin));
      const end = await expectNotice(child, english, `windows-notice-loader-${standin}.png`);
      assert.deepEqual(end, { code: 0, signal: null }, child.stderrText);
    });
  }
});

test('a loader that names a runtime but creates no environment: one line on stderr, status 1', async () => {
  const child = start(installCopy(session.scratch, 'version', 'version'));
  const end = await exited(child, 60000);
  assert.deepEqual(end, { code: 1, signal: null }, child.stderrText);
  assert.equal(child.stderrText, noEnvironment);
  assert.deepEqual(clientWindows(session.screen), [], 'no window at all');
});

test('the loader is looked for beside the program and in the system folder, never in the current folder', async (t) => {
  await t.test('the current folder is not searched', async () => {
    const planted = join(session.scratch, 'planted');
    mkdirSync(planted);
    copyFileSync(join(BUILD, 'standins/version/WebView2Loader.dll'), join(planted, 'WebView2Loader.dll'));
    const child = start(installCopy(session.scratch, 'elsewhere'), { cwd: planted });
    const end = await expectNotice(child, english, 'windows-notice-planted.png');
    assert.deepEqual(end, { code: 0, signal: null }, child.stderrText);
  });
  await t.test('the system folder is', async (t) => {
    const system = join(session.prefix, 'drive_c/windows/system32/WebView2Loader.dll');
    copyFileSync(join(BUILD, 'standins/version/WebView2Loader.dll'), system);
    t.after(() => rmSync(system, { force: true }));
    const child = start(installCopy(session.scratch, 'system'));
    const end = await exited(child, 60000);
    assert.deepEqual(end, { code: 1, signal: null }, child.stderrText);
    assert.equal(child.stderrText, noEnvironment);
  });
});
