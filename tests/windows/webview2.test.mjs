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
  // Each text the runtime handed over (addresses, messages, the refused
  // requests' too) was freed by the time the last view closed.
  const left = child.calls().filter((line) => line.startsWith('texts handed out and not freed: ')).pop();
  assert.equal(left, 'texts handed out and not freed: 0');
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
    `view2 NavigationStarting ${SITE} redirected`,
    'view2 ContentLoading',
    // The site's own tries: refused by the document it has committed.
    'view2 WebResourceRequested lumaro://localhost/boot.js -> 403 Forbidden |  | body: ',
    'view2 PostWebMessageAsJson {"lumaroReply":7,"reply":{"error":"Command open_site not allowed by ACL","ok":false}}',
    'view2 NewWindowRequested -> refused',
    'view2 PermissionRequested -> denied',
    'view2 DownloadStarting -> cancelled',  // from a hidden window
    // The held document goes nowhere: its <noscript> refresh is refused.
    `view2 NavigationStarting ${SITE}?noscript cancelled`,
    'view2 NavigationCompleted',
    'view2 ExecuteScript window.location.reload()',
    `view2 NavigationStarting ${SITE}`,
    // Links to schemes nothing handles stay put, in the page and in a frame.
    'view2 NavigationStarting magnet:?xt=urn:btih:standin cancelled',
    'view2 FrameNavigationStarting mailto:someone@example.com cancelled',
    'view2 FrameNavigationStarting https://player.standin.example/embed allowed',
    'view2 NavigationCompleted',
    'view1 Close',
  ]), '');
  // The cancelled navigations' completions are no page loads: two loads, one
  // reload, one reveal.
  assert.equal(calls.filter((line) => line === 'view2 ExecuteScript window.location.reload()').length, 1, 'one reload');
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

// The player window's viewer, as the core decides it (fullscreen.h,
// viewer_keys.h) and the backend carries it out: the runtime's accelerator
// keys, its ContainsFullScreenElementChanged, the controller's zoom.
test("the player window: F11 and Escape, the page's own fullscreen, zoom steps, F5 and Ctrl+W", async (t) => {
  const child = run(t, 'viewer');
  await waitFor(child, 'the reveal', ['view1 Close']);
  const site = await until('the site window', () => window('Lumaro')
    .find((w) => geometry(session.screen, w.id)?.width === 1280), 30000);
  const box = geometry(session.screen, site.id);
  let seen;
  const at = async (what, test) => {
    try {
      return await until(what, () => {
        seen = geometry(session.screen, site.id);
        return seen && test(seen) ? seen : null;
      }, 10000);
    } catch (error) {
      const calls = child.calls();
      throw new Error(`${error.message}; the window last at ${JSON.stringify(seen)}, `
        + `_NET_WM_STATE ${property(session.screen, site.id, '_NET_WM_STATE')}; the last calls:\n${calls.slice(-12).join('\n')}`);
    }
  };
  const covering = (g) => g.x === 0 && g.y === 0 && g.width === SCREEN.width && g.height === SCREEN.height;
  const back = (g) => g.x === box.x && g.y === box.y && g.width === 1280 && g.height === 800;
  const press = async (keys, patterns) => {
    session.screen.x('xdotool', ['key', ...keys]);
    await waitFor(child, `${keys.join(' ')} carried out`, patterns, 20000);
  };
  session.screen.x('xdotool', ['mousemove', String(box.x + 640), String(box.y + 400), 'click', '1']);
  await until('the site window to have the focus', () => activeWindow(session.screen) === site.id, 10000);

  // F11: the window alone covers the screen, without its frame; Escape
  // brings it back where it was.
  await press(['F11'], ['view2 key 0x7A taken by the host']);
  await at('the window over the whole screen', covering);
  assert.match(property(session.screen, site.id, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/, 'no frame in fullscreen');
  await press(['Escape'], ['view2 key 0x7A taken by the host', 'view2 key 0x1B taken by the host']);
  await at('the window back at its place and size', back);
  assert.doesNotMatch(property(session.screen, site.id, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/, 'its frame back');

  // The page's own fullscreen takes the window along; Escape asks the page
  // to leave, and the window follows the page out.
  session.screen.x('xdotool', ['click', '--repeat', '2', '--delay', '60', '1']);
  await waitFor(child, 'the page in fullscreen', ['view2 view double-clicked', 'view2 page enters fullscreen']);
  await at('the window over the whole screen for the page', covering);
  // (The stand-in writes a key down once the host has answered it.)
  await press(['Escape'], ['view2 page enters fullscreen',
    'view2 ExecuteScript if (document.fullscreenElement) document.exitFullscreen();', 'view2 key 0x1B taken by the host',
    'view2 page leaves fullscreen']);
  await at('the window back after the page left', back);
  // F11 while the page holds its fullscreen leaves it too.
  session.screen.x('xdotool', ['click', '--repeat', '2', '--delay', '60', '1']);
  await at('the page in fullscreen again', covering);
  await press(['F11'], ['view2 page leaves fullscreen', 'view2 page enters fullscreen',
    'view2 ExecuteScript if (document.fullscreenElement) document.exitFullscreen();', 'view2 key 0x7A taken by the host',
    'view2 page leaves fullscreen']);
  await at('the window back after F11', back);
  // Escape with nothing fullscreen is the page's.
  await press(['Escape'], ['view2 key 0x1B to the page']);

  // Zoom on the browsers' steps, from the factor the controller reports.
  await press(['ctrl+equal', 'ctrl+equal', 'ctrl+minus', 'ctrl+0'],
    ['view2 put_ZoomFactor 1.1', 'view2 put_ZoomFactor 1.25', 'view2 put_ZoomFactor 1.1', 'view2 put_ZoomFactor 1']);
  await press(['F5'], ['view2 Reload', 'view2 key 0x74 taken by the host', `view2 NavigationStarting ${SITE}`,
    'view2 NavigationCompleted handled']);
  session.screen.x('xdotool', ['key', 'ctrl+w']);
  assert.deepEqual(await exited(child, 30000), { code: 0, signal: null }, child.stderrText);
  assert.ok(child.calls().includes('view2 Close'), 'the site view closed with its window');
});

// The page's fullscreen ends without the page leaving it: the window gives
// the screen back by itself, and the program still ends with status 0.
const fullscreenEnds = [
  {
    name: 'a page too busy to leave its fullscreen: Escape brings the window back without it',
    env: { LUMARO_STANDIN_BUSY_IN_FULLSCREEN: '1' },
    async end(child) {
      session.screen.x('xdotool', ['key', 'Escape']);
      // Fullscreen.kPageAnswer (1.5 s) after it is asked, the window goes alone.
      await waitFor(child, 'the page asked to leave', ['view2 page busy: it stays in fullscreen']);
    },
    after: (calls) => assert.ok(!calls.includes('view2 page leaves fullscreen'), 'the page never left'),
  },
  {
    name: "the page's render process dies in its fullscreen: the window comes back, and the page loads again",
    env: { LUMARO_STANDIN_FAIL: 'site', LUMARO_STANDIN_HOLD_FAIL: join(tmpdir(), `lumaro-fullscreen-fail-${process.pid}`) },
    // The runtime says nothing of the lost fullscreen element.
    async end(child) {
      writeFileSync(this.env.LUMARO_STANDIN_HOLD_FAIL, '');
      await waitFor(child, 'the page loaded again', ['view2 page enters fullscreen', 'view2 render process exits',
        `view2 Navigate ${SITE}`, 'view2 NavigationCompleted handled']);
      rmSync(this.env.LUMARO_STANDIN_HOLD_FAIL, { force: true });
    },
  },
];

for (const ending of fullscreenEnds) {
  test(ending.name, async (t) => {
    const child = run(t, ending.name.replace(/\W+/g, '-'), ending.env);
    await waitFor(child, 'the reveal', ['view1 Close']);
    const site = await until('the site window', () => window('Lumaro')
      .find((w) => geometry(session.screen, w.id)?.width === 1280), 30000);
    const box = geometry(session.screen, site.id);
    session.screen.x('xdotool', ['mousemove', String(box.x + 640), String(box.y + 400), 'click', '--repeat', '2',
      '--delay', '60', '1']);
    await waitFor(child, 'the page in fullscreen', ['view2 page enters fullscreen']);
    await until('the window over the whole screen', () => geometry(session.screen, site.id)?.width === SCREEN.width, 10000);
    await ending.end.call(ending, child);
    await until('the window back at its size', () => {
      const now = geometry(session.screen, site.id);
      return now?.width === 1280 && now.height === 800 ? now : null;
    }, 10000);
    ending.after?.(child.calls());
    closeWindow(session.screen, site.id);
    assert.deepEqual(await exited(child, 30000), { code: 0, signal: null }, child.stderrText);
  });
}

// A page's window.close() closes the player window as its close button
// does; the splash, no player window, stays for the hand-off.
test("the site's window.close() closes its window, the splash's does nothing; the program ends with status 0", async (t) => {
  const child = run(t, 'page-close', { LUMARO_STANDIN_PAGE_CLOSE: '1' });
  await waitFor(child, 'the reveal', ['view1 page calls window.close()', 'view1 posts {"lumaroCall":1,',
    `view2 Navigate ${SITE}`, 'view1 Close']);
  const site = await until('the site window', () => window('Lumaro')
    .find((w) => geometry(session.screen, w.id)?.width === 1280), 30000);
  const box = geometry(session.screen, site.id);
  session.screen.x('xdotool', ['mousemove', String(box.x + 640), String(box.y + 400), 'click', '1']);
  assert.deepEqual(await exited(child, 30000), { code: 0, signal: null }, child.stderrText);
  assert.equal(inOrder(child.calls(), ['view2 view clicked', 'view2 page calls window.close()', 'view2 Close']), '');
});

test('Escape closes the splash before the runtime has made its view, and the program ends with status 0', async (t) => {
  const child = run(t, 'splash-escape-first-frame', { LUMARO_STANDIN_HOLD: join(session.scratch, 'never-ready') });
  const [splash] = await until('the splash window', () => {
    const shown = window('Lumaro');
    return shown.length === 1 && geometry(session.screen, shown[0].id)?.mapped ? shown : null;
  }, 60000);
  session.screen.x('xdotool', ['windowactivate', '--sync', String(splash.id)]);
  await until('the splash to have the focus', () => activeWindow(session.screen) === splash.id, 10000);
  session.screen.x('xdotool', ['key', 'Escape']);
  assert.deepEqual(await exited(child, 30000), { code: 0, signal: null }, child.stderrText);
  assert.ok(!child.calls().some((line) => line.startsWith('view1')), 'no view was ever made');
});

test('Escape closes the splash, and the program ends with status 0', async (t) => {
  const child = run(t, 'splash-escape', { LUMARO_STANDIN_HOLD_HANDOFF: join(session.scratch, 'never') });
  await waitFor(child, 'the splash page loaded', ['view1 NavigationCompleted handled']);
  const [splash] = window('Lumaro');
  session.screen.x('xdotool', ['windowactivate', '--sync', String(splash.id)]);
  await until('the splash to have the focus', () => activeWindow(session.screen) === splash.id, 10000);
  session.screen.x('xdotool', ['key', 'Escape']);
  assert.deepEqual(await exited(child, 30000), { code: 0, signal: null }, child.stderrText);
  assert.equal(inOrder(child.calls(), ['view1 key 0x1B taken by the host', 'view1 Close']), '');
});

test("a site window closed before its download's save dialog comes up: the download is cancelled, not left waiting", async (t) => {
  const child = run(t, 'download-close', { LUMARO_STANDIN_DOWNLOAD: 'close' });
  await waitFor(child, 'the download and the close', ['view2 ExecuteScript window.location.reload()',
    'view2 DownloadStarting -> deferred', 'view2 its window is closed', 'view2 download decided: cancelled']);
  assert.deepEqual(await exited(child, 30000), { code: 0, signal: null }, child.stderrText);
  assert.ok(!clientWindows(session.screen).some((w) => w.title === 'Save As'), 'no save dialog');
});

// A view the runtime cannot make, or whose bridge it cannot add: a new
// environment once (Microsoft's advice), never with ERROR_INVALID_STATE;
// then the start has failed, with a line on stderr.
const viewFailures = [
  {
    name: 'the first view cannot be made: a new environment, and the course goes on',
    env: { LUMARO_STANDIN_FAIL_VIEW: 'once' },
    calls: ['view1 CreateCoreWebView2Controller fails with 0x80004005', 'environment2 CreateCoreWebView2EnvironmentWithOptions',
      'view2 CreateCoreWebView2Controller in LumaroFramelessWindow 460x460 (environment2)',
      'view2 Navigate lumaro://localhost/index.html', 'view2 posts {"lumaroCall":1,', 'view2 Close'],
    stderr: /cannot create a WebView2 view \(HRESULT 0x80004005\); trying a new environment/,
    revealed: { splash: 'view2', site: 'view3' },
  },
  {
    name: "the bridge cannot be added: the view loads nothing, and a new environment's does",
    env: { LUMARO_STANDIN_FAIL_SCRIPT: 'once' },
    calls: ['view1 AddScriptToExecuteOnDocumentCreated fails with 0x80004005', 'view1 Close',
      'environment2 CreateCoreWebView2EnvironmentWithOptions', 'view2 AddScriptToExecuteOnDocumentCreated (the bridge)',
      'view2 Navigate lumaro://localhost/index.html', 'view2 Close'],
    never: 'view1 Navigate',
    stderr: /cannot put the bridge into a WebView2 view \(HRESULT 0x80004005\); trying a new environment/,
    revealed: { splash: 'view2', site: 'view3' },
  },
  {
    name: 'no view can be made: after one new environment, one line and status 1',
    env: { LUMARO_STANDIN_FAIL_VIEW: 'always' },
    calls: ['view1 CreateCoreWebView2Controller fails', 'environment2 CreateCoreWebView2EnvironmentWithOptions',
      'view2 CreateCoreWebView2Controller fails with 0x80004005'],
    stderr: /lumaro: cannot create a WebView2 view \(HRESULT 0x80004005\)\r?\n$/,
    status: 1,
  },
  {
    name: 'the runtime says the state is wrong: no new environment, one line and status 1',
    env: { LUMARO_STANDIN_FAIL_VIEW: 'invalid-state' },
    calls: ['view1 CreateCoreWebView2Controller fails with 0x8007139F'],
    never: 'environment2',
    stderr: /^lumaro: cannot create a WebView2 view \(HRESULT 0x8007139F\)\r?\n$/,
    status: 1,
  },
];

for (const failure of viewFailures) {
  test(failure.name, async (t) => {
    const child = run(t, failure.name.replace(/\W+/g, '-'), failure.env);
    await waitFor(child, failure.name, failure.calls);
    if (failure.revealed) {
      await revealThenClose(child, failure.revealed.splash, failure.revealed.site);
    } else {
      assert.deepEqual(await exited(child, 30000), { code: failure.status, signal: null }, child.stderrText);
    }
    assert.match(child.stderrText, failure.stderr);
    if (failure.never) assert.ok(!child.calls().some((line) => line.startsWith(failure.never)), `no "${failure.never}"`);
  });
}
