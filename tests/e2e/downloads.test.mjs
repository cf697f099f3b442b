// Downloads that the hostile site starts: nothing lands on disk without the
// save dialog, one dialog at a time; cancel writes nothing, accepting writes
// where the dialog said, and a broken transfer leaves no part behind.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { test } from 'node:test';

import { closeWindow, findWindows, focusWindow, geometry } from './lib/display.mjs';
import { FIXTURE, scaled, startScenario } from './lib/harness.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const DIALOG = 'Save File';

// Every file under `dir`, but the engine's profile, the libraries' caches
// (shaders, GStreamer's registry) and the run's sockets.
function files(dir) {
  const skip = new Set(['data/com.lumaro.desktop', 'cache', 'runtime']);
  const found = [];
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (skip.has(relative(dir, path))) continue;
      if (statSync(path).isDirectory()) walk(path);
      else found.push(relative(dir, path));
    }
  };
  walk(dir);
  return found.sort();
}

// The user's download folder under the scenario's home, as the desktop names it.
function downloadFolder(home) {
  const downloads = join(home, 'Downloads');
  mkdirSync(downloads);
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(join(home, 'config/user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return downloads;
}

// The player window alone on screen (the splash closes behind the reveal).
function playerWindow(scenario) {
  return scenario.waitFor('the player window', () => {
    const shown = findWindows(scenario.display, 'Lumaro');
    return shown.length === 1 && geometry(scenario.display, shown[0])?.width >= 1280 ? shown[0] : null;
  }, 30000);
}

test('downloads: hidden ones cancelled, one dialog for a flood, cancel writes nothing, accept writes where asked', { timeout: scaled(120000) }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/downloads.html' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const home = scenario.dir;
  const downloads = downloadFolder(home);
  const before = files(home);
  const { display } = scenario;
  const attachments = (name) => scenario.requests((r) => r.path === '/tvz10/hostile/attachment'
    && r.query.includes(`name=${encodeURIComponent(name).replace('%2F', '/')}`));
  const dialogs = () => findWindows(scenario.display, DIALOG);
  // A key as the user types it, into the dialog once it has the focus.
  const press = async (id, key) => {
    await focusWindow(display, id, 'the dialog', scenario.waitFor);
    display.x('xdotool', ['key', key]);
  };

  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro' } });
  await scenario.waitFor('the player on screen', () => scenario.reports().some((r) => r.kind === 'visible'), 30000);
  const site = await playerWindow(scenario);
  // Asked for in the hidden window (by the reload: the held first load runs
  // no script): cancelled, no dialog.
  assert.equal(scenario.requests((r) => r.query?.includes('name=.bashrc')).length, 1);

  // Five large files at once, with no click: one dialog, the rest cancelled.
  const [dialog] = await scenario.waitFor('the save dialog', () => (dialogs().length ? dialogs() : null));
  // The engine takes in the files (the sizes lie far beyond what the
  // connections hold), each long after it asked where to put it.
  await scenario.waitFor('the flood taken in', (see) => {
    const sent = scenario.records.filter((r) => r.type === 'sent' && r.query.includes('name=flood')).length;
    see(`${sent} of the flood's files sent`);
    return sent >= 4;
  }, 30000);
  assert.equal(dialogs().length, 1, 'one dialog at a time');
  await press(dialog, 'Escape');
  await scenario.waitFor('the dialog to close', () => dialogs().length === 0);
  assert.deepEqual(files(home), before, 'cancel wrote nothing, and neither did the hidden downloads');

  // The user's click: the dialog proposes the download folder and a safe name.
  const box = geometry(display, site);
  const click = (x) => display.x('xdotool', ['mousemove', String(Math.round(box.x + x * box.width)),
    String(Math.round(box.y + box.height / 2)), 'click', '1']);
  click(0.25);
  const [save] = await scenario.waitFor('the dialog for the click', () => (dialogs().length ? dialogs() : null));
  assert.equal(dialogs().length, 1, 'no dialog for the cancelled ones, before or with it');
  await press(save, 'Return');
  await scenario.waitFor('the saved playlist', () => {
    try { return statSync(join(downloads, 'channels.m3u')).size === 4096; } catch { return false; }
  });

  // A transfer that breaks halfway leaves no part of the file.
  click(0.75);
  const [broken] = await scenario.waitFor('the dialog for the broken file', () => (dialogs().length ? dialogs() : null));
  await press(broken, 'Return');
  await scenario.waitFor('the broken transfer', () =>
    scenario.requests((r) => r.path === '/tvz10/hostile/attachment-cut').length === 1);
  // The engine's own word that it gave the transfer up: it has removed its
  // part file by then, and will write nothing more of it.
  await scenario.waitFor('the engine to give up the broken transfer', (see) => {
    see(readdirSync(downloads));
    return /download of \S+\/attachment-cut failed/.test(run.stderr);
  });
  assert.deepEqual(readdirSync(downloads), ['channels.m3u']);
  t.diagnostic(`written under the home folder: ${JSON.stringify(files(home).filter((f) => !before.includes(f)))}`);
  // The desktop's list of recent files is the save dialog's own doing.
  assert.deepEqual(files(home).filter((f) => !before.includes(f)),
    ['Downloads/channels.m3u', 'data/recently-used.xbel']);

  closeWindow(display, site);
  assert.equal((await run.ended()).code, 0);
});

test('after one cancel a site asks no more on its own, at a click or a reload; the user\'s click on a download link still asks', { timeout: scaled(120000) }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/clicks.html' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const { display } = scenario;
  const downloads = downloadFolder(scenario.dir);
  const dialogs = () => findWindows(display, DIALOG);
  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro' } });
  // The backend's word on the download of the attachment `name`: whose it
  // was, and whether it asks.
  const decided = (name) => {
    const line = new RegExp(`download of \\S*[?&]name=${name.replace('.', '\\.')}\\b[^,]*, ([^:]+): (\\w+)`).exec(run.stderr);
    return line ? { cause: line[1], outcome: line[2] } : null;
  };
  // The page's download `name` was cancelled, and no dialog came up meanwhile.
  const cancelled = async (name) => {
    const decision = await scenario.waitFor(`the page's download ${name} decided`, (see) => {
      assert.deepEqual(dialogs(), [], `no dialog before ${name} is decided`);
      see(scenario.requests((r) => r.path === '/tvz10/hostile/attachment').map((r) => r.query));
      return decided(name);
    });
    assert.deepEqual(decision, { cause: 'the page\'s own', outcome: 'cancelled' }, name);
  };
  const press = async (id, key) => {
    await focusWindow(display, id, `window ${id}`, scenario.waitFor);
    display.x('xdotool', ['key', key]);
  };

  const site = await playerWindow(scenario);
  const box = geometry(display, site);
  const click = (x, y = 0.25) => display.x('xdotool', ['mousemove', String(Math.round(box.x + x * box.width)),
    String(Math.round(box.y + y * box.height)), 'click', '1']);
  // The page's download as it is shown: asks, once.
  const [first] = await scenario.waitFor('the dialog for the shown page\'s download',
    () => (dialogs().length ? dialogs() : null), 20000);
  assert.deepEqual(decided('load1.bin'), { cause: 'the page\'s own', outcome: 'asks' });
  await press(first, 'Escape');
  await scenario.waitFor('the dialog to close', () => dialogs().length === 0);

  // A click in the player: its script's frame and its own click() on a
  // hidden download link, inside the user's click, ask nothing.
  click(0.25);
  await cancelled('click0.bin');
  await cancelled('sneaky.bin');
  // F5: the page loads again and wants its file again.
  await press(site, 'F5');
  await cancelled('load2.bin');

  // The user's own clicks on its links: a dialog each.
  click(0.625);
  const [attribute] = await scenario.waitFor('the dialog for the link with the download attribute',
    () => (dialogs().length ? dialogs() : null));
  assert.deepEqual(decided('attribute.bin'), { cause: 'the user\'s link', outcome: 'asks' });
  await press(attribute, 'Escape');
  await scenario.waitFor('the dialog to close', () => dialogs().length === 0);
  click(0.875, 0.75);
  const [redirected] = await scenario.waitFor('the dialog for the link that redirects to a file',
    () => (dialogs().length ? dialogs() : null));
  assert.deepEqual(decided('redirected.bin'), { cause: 'the user\'s link', outcome: 'asks' });
  await press(redirected, 'Escape');
  await scenario.waitFor('the dialog to close', () => dialogs().length === 0);
  click(0.875);
  const [file] = await scenario.waitFor('the dialog for the link to a file', () => (dialogs().length ? dialogs() : null));
  assert.deepEqual(decided('link.m3u'), { cause: 'the user\'s link', outcome: 'asks' });
  await press(file, 'Return');
  await scenario.waitFor('the saved file', () => {
    try { return statSync(join(downloads, 'link.m3u')).size === 2048; } catch { return false; }
  });
  closeWindow(display, site);
  assert.equal((await run.ended()).code, 0);
});
