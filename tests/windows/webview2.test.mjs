// lumaro.exe under Wine in a real X server, with our stand-in WebView2
// runtime beside it (webview2_runtime_standin.cpp): the backend through a
// whole course, as the runtime's calls and events see it (its log) and as
// the screen shows it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { SCREEN, activeWindow, closeWindow, geometry, property, region, screenshot, until } from '../e2e/lib/display.mjs';
import { SHOTS, clientWindows, exited, installCopy, runWine, wineEnv, wineSession } from './lib.mjs';

const SITE = 'http://mirror.standin.example/tvz10/';
const ARGUMENTS = '--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,HttpsUpgrades,'
  + 'AutoupgradeMixedContent --allow-running-insecure-content';
const BRAND = '#021f06';
const VIEW = '#ff00ff';  // what the stand-in paints over a view's bounds

const session = wineSession('webview2');

// One run of lumaro.exe with the stand-in runtime, ended with its test;
// `calls()` reads its log.
function run(t, name, extra = {}) {
  const log = join(session.scratch, `${name}.log`);
  const env = wineEnv(session.prefix, {
    DISPLAY: session.screen.display, LANG: 'en_US.UTF-8', LC_ALL: 'en_US.UTF-8',
    // Wine's Desktop Window Manager writes down each attribute it is given.
    WINEDEBUG: '-all,fixme+dwmapi', LUMARO_STANDIN_LOG: log, LUMARO_STANDIN_SITE: SITE, ...extra,
  });
  const child = runWine(installCopy(session.scratch, name, 'runtime'), { env });
  session.started.push(child);
  t.after(async () => {
    if (child.exitCode !== null) return;
    child.kill('SIGKILL');
    await exited(child, 10000);
    await until('its windows to go', () => clientWindows(session.screen).length === 0, 10000);
  });
  child.calls = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
  child.log = log;
  return child;
}

// Each pattern matched by a later line than the one before: what was
// awaited, and the whole log, when one is missing.
function inOrder(lines, patterns) {
  let at = 0;
  for (const pattern of patterns) {
    const found = lines.findIndex((line, i) => i >= at
      && (typeof pattern === 'string' ? line.startsWith(pattern) : pattern.test(line)));
    if (found < 0) return `no ${pattern} after line ${at}:\n${lines.join('\n')}`;
    at = found + 1;
  }
  return '';
}

async function waitFor(child, what, patterns, ms = 60000) {
  try {
    await until(what, () => inOrder(child.calls(), patterns) === '' || child.exitCode !== null, ms);
  } catch { /* reported below */ }
  const missing = inOrder(child.calls(), patterns);
  assert.equal(missing, '', `awaited ${what}; stderr: ${child.stderrText}`);
}

const window = (title) => clientWindows(session.screen).filter((w) => w.title === title);

// The site window shown and the splash gone; then the user closes it and
// the process ends with status 0.
async function revealThenClose(child, splashView, siteView, shot) {
  await waitFor(child, 'the reveal', [`${splashView} Close`]);
  const [site] = await until('the site window on session.screen alone', () => {
    const shown = window('Lumaro');
    return shown.length === 1 && geometry(session.screen, shown[0].id)?.width === 1280 ? shown : null;
  }, 30000);
  const box = geometry(session.screen, site.id);
  assert.deepEqual([box.width, box.height], [1280, 800], 'the inner size');
  if (shot) {
    const view = region(screenshot(session.screen, join(SHOTS, shot)), box);
    for (const [x, y] of [[2, 2], [640, 400], [1277, 797]]) assert.equal(view.at(x, y), VIEW, `the view at ${x},${y}`);
  }
  closeWindow(session.screen, site.id);
  const end = await exited(child, 30000);
  assert.deepEqual(end, { code: 0, signal: null }, child.stderrText);
  assert.ok(child.calls().includes(`${siteView} Close`), 'the site view closed with its window');
}

test('the whole course: splash, bundle, hand-off, hidden site window, reload, reveal, close', async (t) => {
  const hold = join(session.scratch, 'release-environment');
  const handOff = join(session.scratch, 'release-hand-off');
  const child = run(t, 'course', { LUMARO_STANDIN_HOLD: hold, LUMARO_STANDIN_HOLD_HANDOFF: handOff });

  // The splash, before the runtime has drawn anything: frameless, centred,
  // the brand field.
  const [splash] = await until('the splash window', () => {
    const shown = window('Lumaro');
    return shown.length === 1 && geometry(session.screen, shown[0].id)?.mapped ? shown : null;
  }, 60000);
  const box = geometry(session.screen, splash.id);
  assert.deepEqual(box, { x: (SCREEN.width - 460) / 2, y: (SCREEN.height - 460) / 2, width: 460, height: 460, mapped: true });
  assert.match(property(session.screen, splash.id, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/, 'no frame');
  // Its first frame on screen: no view can be there yet.
  const first = await until('the splash drawn', () => {
    const frame = region(screenshot(session.screen, join(SHOTS, 'windows-splash-first-frame.png')), box);
    return frame.at(230, 230) !== '#000000' ? frame : null;
  });
  assert.equal(first.some((r, g, b) => r !== 0x02 || g !== 0x1f || b !== 0x06), false, 'only the brand colour');
  assert.equal(inOrder(child.calls(), ['view1']).startsWith('no'), true, 'no view yet');

  writeFileSync(hold, '');
  await waitFor(child, 'the splash view in place', ['view1 Navigate lumaro://localhost/index.html', 'view1 NavigationCompleted']);
  const shown = await until('the view drawn', () => {
    const frame = region(screenshot(session.screen, join(SHOTS, 'windows-splash.png')), box);
    return frame.at(230, 230) === VIEW ? frame : null;
  });
  for (const [x, y] of [[0, 0], [459, 459]]) assert.equal(shown.at(x, y), VIEW, `the view over the whole window, at ${x},${y}`);
  assert.deepEqual(window('Lumaro').map((w) => w.id), [splash.id], 'the splash alone, before the hand-off');
  writeFileSync(handOff, '');

  await revealThenClose(child, 'view1', 'view2', 'windows-site-revealed.png');
  const calls = child.calls();
  writeFileSync(join(SHOTS, 'windows-course-calls.txt'), `${calls.join('\n')}\n`);
  assert.equal(inOrder(calls, [
    // One environment: the profile folder, the browser arguments, the scheme.
    `environment1 CreateCoreWebView2EnvironmentWithOptions browser folder "" user data folder "C:\\users\\`,
    'environment1 scheme lumaro secure with host origins lumaro://localhost',
    'view1 CreateCoreWebView2Controller in LumaroFramelessWindow 460x460',
    `view1 put_DefaultBackgroundColor ${BRAND}/255`,
    'view1 put_AreDevToolsEnabled FALSE',
    'view1 put_IsZoomControlEnabled FALSE',
    'view1 AddWebResourceRequestedFilter lumaro:* 0',
    'view1 AddScriptToExecuteOnDocumentCreated (the bridge)',
    // The bundle through the resource handler, decoded, with its policy.
    'view1 Navigate lumaro://localhost/index.html',
    new RegExp('^view1 WebResourceRequested lumaro://localhost/index.html -> 200 OK '
      + '\\| Access-Control-Allow-Origin: lumaro://localhost \\| Content-Type: text/html '
      + "\\| Content-Security-Policy: [^|]*script-src 'self' 'sha256-[A-Za-z0-9+/]{43}=' 'sha256-[A-Za-z0-9+/]{43}='"
      + "[^|]*style-src 'self' 'unsafe-inline' 'nonce-\\d+'[^|]*\\| body: <!DOCTYPE html>"),
    'view1 NavigationCompleted',
    // The hand-off, answered; the hidden site window.
    'view1 posts {"lumaroCall":1,',
    'view2 CreateCoreWebView2Controller in LumaroWindow 1280x800',
    `view2 Navigate ${SITE}`,
    'view2 ContentLoading',
    // The site's own tries: refused by the document it has committed.
    'view2 WebResourceRequested lumaro://localhost/boot.js -> 403 Forbidden |  | body: ',
    'view2 PostWebMessageAsJson {"lumaroReply":7,"reply":{"error":"Command open_site not allowed by ACL","ok":false}}',
    'view2 NewWindowRequested -> refused',
    'view2 PermissionRequested -> denied',
    'view2 DownloadStarting -> cancelled',  // from a hidden window
    // Links to schemes nothing handles stay put, in the page and in a frame.
    'view2 NavigationStarting magnet:?xt=urn:btih:standin cancelled',
    'view2 FrameNavigationStarting mailto:someone@example.com cancelled',
    'view2 FrameNavigationStarting https://player.standin.example/embed allowed',
    'view2 NavigationCompleted',
    'view2 ExecuteScript window.location.reload()',
    `view2 NavigationStarting ${SITE}`,
    'view2 NavigationCompleted',
    'view1 Close',
  ]), '');
  assert.match(calls[0], new RegExp(`user data folder "C:\\\\users\\\\[^\\\\]+\\\\AppData\\\\Local\\\\com\\.lumaro\\.desktop" arguments "${ARGUMENTS}"$`));
  // The splash's promise resolves with null (whenever the site's view is made).
  assert.ok(calls.includes('view1 PostWebMessageAsJson {"lumaroReply":1,"reply":{"ok":true,"value":null}}'));
  assert.equal(calls.filter((line) => line.includes('CreateCoreWebView2EnvironmentWithOptions')).length, 1, 'one profile');
  assert.equal(calls.filter((line) => line.startsWith('view2 put_DefaultBackgroundColor')).length, 0, 'the site keeps its own');

  // The title bar's tint reaches the Desktop Window Manager: Wine's stub
  // writes down its first call, the dark title bar (20 = 0x14, 4 bytes);
  // the four attributes' order and values are platform_test.cpp's.
  assert.match(child.stderrText, /fixme:dwmapi:DwmSetWindowAttribute \([0-9A-F]+, 14, [0-9A-F]+, 4\) stub/);
});

// Escape in the save dialog, as a user would press it.
async function cancelSaveDialog(child, shot) {
  const dialog = await until('the save dialog', () => clientWindows(session.screen).find((w) => w.title === 'Save As'), 30000);
  await until('the dialog to take the focus', () => activeWindow(session.screen) === dialog.id, 10000);
  if (shot) screenshot(session.screen, join(SHOTS, shot));
  session.screen.x('xdotool', ['key', 'Escape']);
  await until('the save dialog to go', () => !clientWindows(session.screen).some((w) => w.id === dialog.id), 10000);
}

test('a download from the shown site window asks where to save it; cancelling writes nothing and holds the next until a click', async (t) => {
  const child = run(t, 'download', { LUMARO_STANDIN_DOWNLOAD: '1' });
  await waitFor(child, 'the download from the revealed site', ['view2 ExecuteScript window.location.reload()', 'view2 DownloadStarting -> deferred']);
  await cancelSaveDialog(child, 'windows-download-dialog.png');
  // The site's next try, at once, gets no dialog.
  await waitFor(child, 'the next download refused', ['view2 download decided: cancelled', 'view2 DownloadStarting -> cancelled']);
  // A click in the page: the one after it asks again.
  const [site] = window('Lumaro');
  const box = geometry(session.screen, site.id);
  session.screen.x('xdotool', ['mousemove', String(box.x + 640), String(box.y + 400), 'click', '1']);
  await waitFor(child, 'a download asked again after the click',
    ['view2 DownloadStarting -> cancelled', 'view2 view clicked', 'view2 DownloadStarting -> deferred']);
  await cancelSaveDialog(child);
  await waitFor(child, 'the second dialog cancelled', ['view2 view clicked', 'view2 download decided: cancelled']);
  closeWindow(session.screen, site.id);
  assert.deepEqual(await exited(child, 30000), { code: 0, signal: null }, child.stderrText);
});

// The shell's notice over the shown site window (titled as it is), drawn
// and with the focus.
async function noticeOverSite(child, shot) {
  await waitFor(child, 'the splash gone', ['view1 Close']);
  const notice = await until('the notice', () => window('Lumaro').find((w) => geometry(session.screen, w.id)?.width !== 1280), 30000);
  session.screen.x('xdotool', ['windowactivate', '--sync', String(notice.id)]);
  await until('the notice to take the focus', () => activeWindow(session.screen) === notice.id, 10000);
  // Wine in Xvfb loses the first paint of a dialog mapped over its owner
  // (the save dialog's too); moved, it is drawn.
  session.screen.x('xdotool', ['windowmove', '--sync', String(notice.id), '100', '100']);
  const box = geometry(session.screen, notice.id);
  await until('the notice drawn', () => {
    const frame = region(screenshot(session.screen, join(SHOTS, shot)), box);
    return frame.some((r, g, b) => r + g + b > 600) ? frame : null;  // its light face, not black
  }, 10000);
  return notice;
}

// The same course where something goes wrong on the way; each ends revealed,
// and closing the site window still ends it with status 0.
const troubles = [
  {
    name: 'the site never completes: the watchdog reveals it',
    env: { LUMARO_STANDIN_NEVER_COMPLETE: '1' },
    calls: [`view2 Navigate ${SITE}`, 'view2 stays loading', 'view1 Close'],
    never: 'view2 NavigationCompleted',
    splash: 'view1',
    site: 'view2',
  },
  {
    name: "the splash's render process dies: the page loads again and goes on",
    env: { LUMARO_STANDIN_FAIL: 'render' },
    calls: ['view1 NavigationCompleted', 'view1 render process exits', 'view1 Navigate lumaro://localhost/index.html',
      'view1 NavigationCompleted', 'view1 posts {"lumaroCall":1,', `view2 Navigate ${SITE}`, 'view1 Close'],
    splash: 'view1',
    site: 'view2',
  },
  {
    name: "the site's first load fails: the shell's own page, then the reload",
    env: { LUMARO_STANDIN_LOAD_FAILURE: 'network' },
    calls: [`view2 Navigate ${SITE}`, 'view2 NavigationCompleted failed with 12', 'view2 NavigateToString (',
      'view2 ExecuteScript window.location.reload()', 'view2 NavigationCompleted', 'view1 Close'],
    matches: [/^view2 NavigateToString \(\d+ bytes\) problem lost$/],
    // The mirror's own failure: the splash page searches again in a hidden
    // window; the reload reaches the mirror, so its hand-off moves nothing.
    act: async (child) => {
      await waitFor(child, 'the search', ['view3 Navigate lumaro://localhost/index.html?failover',
        'view3 posts {"lumaroCall":1,', 'view3 Close']);
      assert.equal(child.calls().filter((line) => line.startsWith(`view2 Navigate ${SITE}`)).length, 1, 'no move');
    },
    splash: 'view1',
    site: 'view2',
  },
  {
    name: "the site's certificate is not trusted: the shell's page says so",
    env: { LUMARO_STANDIN_LOAD_FAILURE: 'certificate' },
    calls: [`view2 Navigate ${SITE}`, 'view2 NavigationCompleted failed with 5', 'view1 Close'],
    matches: [/^view2 NavigateToString \(\d+ bytes\) problem certificate$/],
    splash: 'view1',
    site: 'view2',
  },
  {
    name: 'the shown site stops answering: a notice, and its Reload ends the process and loads the page again',
    env: { LUMARO_STANDIN_HANG: '1' },
    calls: ['view2 render process unresponsive', 'view2 ExecuteScript 0'],
    async act(child) {
      const notice = await noticeOverSite(child, 'windows-unresponsive-notice.png');
      session.screen.x('xdotool', ['key', 'Tab', 'space']);  // from Wait, the default, to Reload
      await waitFor(child, 'the Reload', ['view2 render process unresponsive', 'view2 CallDevToolsProtocolMethod Page.crash {}',
        'view2 render process exits', `view2 Navigate ${SITE}`, 'view2 NavigationCompleted']);
      await until('the notice to go', () => !clientWindows(session.screen).some((w) => w.id === notice.id), 10000);
      // The exit was asked for: the shell is not told of a death, so the page loads once.
      const after = child.calls().slice(child.calls().indexOf('view2 render process exits'));
      assert.equal(after.filter((line) => line === `view2 Navigate ${SITE}`).length, 1, after.join('\n'));
    },
    splash: 'view1',
    site: 'view2',
  },
  {
    name: 'the shown site stops answering, then answers again: the notice goes by itself',
    env: { LUMARO_STANDIN_HANG: '1', LUMARO_STANDIN_HANG_RELEASE: join(tmpdir(), `lumaro-hang-${process.pid}`) },
    calls: ['view2 render process unresponsive', 'view2 ExecuteScript 0'],
    async act(child) {
      const notice = await noticeOverSite(child, 'windows-unresponsive-notice-answered.png');
      writeFileSync(this.env.LUMARO_STANDIN_HANG_RELEASE, '');
      await waitFor(child, 'the page answering', ['view2 render process unresponsive', 'view2 render process answers again']);
      await until('the notice to go', () => !clientWindows(session.screen).some((w) => w.id === notice.id), 10000);
      rmSync(this.env.LUMARO_STANDIN_HANG_RELEASE, { force: true });
      assert.ok(!child.calls().some((line) => line.includes('Page.crash')), 'the page kept its process');
    },
    splash: 'view1',
    site: 'view2',
  },
  {
    name: 'the notice is over the site window, not modal: closing the window still ends the program',
    env: { LUMARO_STANDIN_HANG: '1' },
    calls: ['view2 render process unresponsive'],
    async act(child) {
      await noticeOverSite(child, 'windows-unresponsive-notice-closed.png');
      const site = window('Lumaro').find((w) => geometry(session.screen, w.id)?.width === 1280);
      closeWindow(session.screen, site.id);
      assert.deepEqual(await exited(child, 30000), { code: 0, signal: null }, child.stderrText);
      assert.ok(child.calls().includes('view2 Close'), 'the site view closed with its window');
      return 'closed';
    },
    splash: 'view1',
    site: 'view2',
  },
  {
    name: "the shown site's render process dies while another program has the focus: the page again, and the focus stays",
    env: { LUMARO_STANDIN_FAIL: 'site', LUMARO_STANDIN_HOLD_FAIL: join(tmpdir(), `lumaro-site-fail-${process.pid}`) },
    calls: ['view1 Close'],
    async act(child, t) {
      const other = spawn('xmessage', ['-name', 'other', '-title', 'Other program', 'Another program'],
        { env: { ...process.env, DISPLAY: session.screen.display }, stdio: 'ignore' });
      t.after(() => other.kill());
      // xmessage names itself in WM_NAME alone.
      const otherWindow = await until("the other program's window", () => {
        try {
          const id = Number(session.screen.x('xdotool', ['search', '--name', '^Other program$']).trim().split('\n')[0]);
          return id ? { id } : null;
        } catch { return null; }  // not yet
      }, 30000);
      session.screen.x('xdotool', ['windowactivate', String(otherWindow.id)]);
      await until('the other program to have the focus', () => activeWindow(session.screen) === otherWindow.id, 10000);
      writeFileSync(this.env.LUMARO_STANDIN_HOLD_FAIL, '');
      await waitFor(child, 'the page loaded again', ['view2 render process exits', `view2 Navigate ${SITE}`, 'view2 NavigationCompleted handled']);
      rmSync(this.env.LUMARO_STANDIN_HOLD_FAIL, { force: true });
      // The recovery load's reveal asks for attention (a flash in the task
      // bar, which Wine 8 does not pass on to X) and never raises the window.
      assert.equal(activeWindow(session.screen), otherWindow.id, 'the other program keeps the focus');
      other.kill();
    },
    splash: 'view1',
    site: 'view2',
  },
  {
    name: 'the browser process dies: a new environment, a new view, the page again',
    env: { LUMARO_STANDIN_FAIL: 'browser' },
    calls: ['view1 browser process exits', 'view1 Close', 'environment2 CreateCoreWebView2EnvironmentWithOptions',
      'environment2 scheme lumaro', 'view2 CreateCoreWebView2Controller in LumaroFramelessWindow 460x460 (environment2)',
      'view2 AddScriptToExecuteOnDocumentCreated (the bridge)', 'view2 Navigate lumaro://localhost/index.html',
      'view2 posts {"lumaroCall":1,', 'view3 CreateCoreWebView2Controller in LumaroWindow 1280x800 (environment2)',
      'view2 Close'],
    splash: 'view2',
    site: 'view3',
  },
];

for (const trouble of troubles) {
  test(trouble.name, async (t) => {
    const child = run(t, trouble.name.replace(/\W+/g, '-'), trouble.env);
    await waitFor(child, trouble.name, trouble.calls);
    for (const pattern of trouble.matches ?? []) assert.equal(inOrder(child.calls(), [pattern]), '');
    if (await trouble.act?.call(trouble, child, t) === 'closed') return;
    await revealThenClose(child, trouble.splash, trouble.site);
    if (trouble.never) assert.ok(!child.calls().includes(trouble.never), `no "${trouble.never}"`);
  });
}
