// The splash window of the real program in a real X server, and what the
// host lets a bundle page do in the real engine.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  SCREEN, closeWindow, findWindows, focusWindow, geometry, pixel, property, region, screenshot,
} from './lib/display.mjs';
import { FIXTURE, LUMARO, outputPath, startScenario } from './lib/harness.mjs';

const BRAND = '#021f06';

// #99ff00 and the antialiased shades of it on the brand field.
function limeIn(file, box) {
  return region(file, box).some((r, g, b) => g > 200 && r > 100 && r < 200 && b < 80);
}

test('the splash window: frameless, centred, 460 x 460, brand field with logo and turning spinner', async (t) => {
  const scenario = await startScenario();
  t.after(() => scenario.close());
  const run = scenario.launch(LUMARO, { args: ['--url', 'http://elsewhere.test/', '-h'] });
  const [id] = await scenario.waitFor('the splash window', () => {
    const ids = findWindows(scenario.display, 'Lumaro');
    return ids.length ? ids : null;
  });
  const box = geometry(scenario.display, id);
  // Right after mapping, before the page has painted, the area is already the
  // brand colour (the X server may show the frame's first draw a moment later).
  let early;
  for (let attempt = 0; attempt < 10; attempt++) {
    early = screenshot(scenario.display, join(scenario.dir, 'early.png'));
    if (pixel(early, box.x + 2, box.y + 2) === BRAND) break;
  }
  assert.deepEqual(box, {
    x: (SCREEN.width - 460) / 2, y: (SCREEN.height - 460) / 2, width: 460, height: 460, mapped: true,
  });
  assert.match(property(scenario.display, id, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/);
  const hints = property(scenario.display, id, 'WM_NORMAL_HINTS');
  assert.match(hints, /minimum size: 460 by 460/);
  assert.match(hints, /maximum size: 460 by 460/);
  assert.match(property(scenario.display, id, 'WM_CLASS'), /"com.lumaro.desktop", "com.lumaro.desktop"/);
  assert.match(property(scenario.display, id, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
  assert.equal(pixel(early, box.x + 2, box.y + 2), BRAND, 'the window area has the brand colour at once');

  // Once the page has painted (the window's native first frame has the
  // logo, not the spinner).
  const logo = { x: box.x + 130, y: box.y + 130, width: 200, height: 200 };
  const spinner = { x: box.x + 206, y: box.y + 330, width: 48, height: 48 };
  const shot = await scenario.waitFor('the spinner under the logo', () => {
    const file = screenshot(scenario.display, outputPath('splash.png'));
    return limeIn(file, spinner) ? file : null;
  });
  const painted = region(shot, box);
  for (const [x, y] of [[2, 2], [457, 2], [2, 457], [457, 457]]) assert.equal(painted.at(x, y), BRAND);
  assert.ok(limeIn(shot, logo), 'the lime emblem is in the centre');

  closeWindow(scenario.display, id);
  const exit = await run.ended();
  assert.equal(exit.code, 0, exit.stderr);
});

// Frameless, the splash has no close button, and with no mirror answering
// it turns its spinner for as long as it is left: Escape ends it, as a close
// request does. A real key press (XTEST): the program ignores synthetic ones.
test('Escape closes the splash that finds no mirror, and the program ends with status 0', async (t) => {
  const scenario = await startScenario();
  t.after(() => scenario.close());
  const run = scenario.launch(LUMARO);
  const [id] = await scenario.waitFor('the splash window', () => {
    const ids = findWindows(scenario.display, 'Lumaro');
    return ids.length ? ids : null;
  });
  const box = geometry(scenario.display, id);
  const spinner = { x: box.x + 206, y: box.y + 330, width: 48, height: 48 };
  // The page's own spinner: the engine's view is in the window and takes keys.
  await scenario.waitFor('the spinner under the logo', () =>
    limeIn(screenshot(scenario.display, join(scenario.dir, 'escape.png')), spinner));
  await focusWindow(scenario.display, id, 'the splash', scenario.waitFor);
  scenario.display.x('xdotool', ['key', 'Escape']);
  const exit = await run.ended();
  assert.equal(exit.code, 0, exit.stderr);
});

test('a bundle page in the real engine: policy admits its style and scripts, blocks inline script, storage persists', async (t) => {
  const scenario = await startScenario();
  t.after(() => scenario.close());

  const boots = () => scenario.reports().filter((r) => r.kind === 'boot');
  for (const round of [1, 2]) {
    const run = scenario.launch(FIXTURE);
    await scenario.waitFor('the page to report', () => boots().length === round, 30000);
    const [id] = findWindows(scenario.display, 'Lumaro');
    closeWindow(scenario.display, id);
    assert.equal((await run.ended()).code, 0);
  }
  const [first, second] = boots().map((r) => r.data);
  assert.deepEqual({ ...first, stored: undefined }, {
    style: '123px', domains: true, inline: false, bridge: 'object', stored: undefined,
    origin: 'lumaro://localhost',
  });
  assert.equal(first.stored, null);
  assert.match(second.stored, /^run-\d+$/, 'local storage survives a restart');
  assert.ok(!scenario.reports().some((r) => r.kind === 'inline'), 'the inline script never ran');
  assert.ok(existsSync(join(scenario.dir, 'data/com.lumaro.desktop')), 'the profile folder');
});
