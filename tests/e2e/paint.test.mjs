// What reaches the screen first, read from the X server frame by frame: the
// splash's native first frame and its handover to the page, and the site
// window's first frame at the reveal.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { SCREEN, closeWindow, findWindows } from './lib/display.mjs';
import { FIXTURE, LUMARO, SITE_AREA, scaled, siteKind, startScenario } from './lib/harness.mjs';
import { openScreen, recordFrames, rgbAt } from './lib/xscreen.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const SPLASH = 460;
const isLime = ([r, g, b]) => g > 200 && r > 100 && r < 200 && b < 80;
// The spinner's faint white track over the brand field.
const isTrack = ([r, g, b]) => r >= 30 && r <= 50 && g >= 55 && g <= 75 && b >= 30 && b <= 55;
const isBrand = ([r, g, b]) => r === 2 && g === 31 && b === 6;

// The splash in device pixels: `scale` is GDK's window scale, `zoom` the
// page's CSS pixel in window pixels; both place the logo (200 CSS px,
// centred) and the spinner (48 px, 100 px below the centre).
function splashGeometry({ scale, zoom }) {
  const side = SPLASH * scale;
  const centre = side / 2;
  const css = (v) => v * zoom * scale;
  const clip = (b) => ({ x: b.x, y: b.y, w: b.w, h: Math.min(b.h, side - b.y) });
  return {
    box: { x: (SCREEN.width - side) / 2, y: (SCREEN.height - side) / 2, width: side, height: side },
    side,
    logo: { x: centre - css(100), y: centre - css(100), w: css(200), h: css(200) },
    // With two pixels for antialiasing.
    spinner: clip({ x: centre - css(24) - 2, y: centre + css(100) - 2, w: css(48) + 4, h: css(48) + 4 }),
  };
}

const inside = (b, x, y) => x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;

// root: not the splash yet; field: the brand colour alone; cover: the logo
// without the spinner (the native frame); page: logo and spinner.
function splashKind(geometry) {
  return (pixels) => {
    let lime = 0;
    let track = 0;
    let brand = 0;
    for (let y = 0; y < geometry.side; y++) {
      for (let x = 0; x < geometry.side; x++) {
        const rgb = rgbAt(pixels, geometry.side, x, y);
        if (isBrand(rgb)) brand++;
        else if (inside(geometry.logo, x, y) && isLime(rgb)) lime++;
        else if (inside(geometry.spinner, x, y) && (isTrack(rgb) || isLime(rgb))) track++;
      }
    }
    if (lime > geometry.logo.w * geometry.logo.h / 10) return track > 20 ? 'page' : 'cover';
    return brand > geometry.side * geometry.side / 2 ? 'field' : 'root';
  };
}

// Pixels outside the spinner where the two frames differ by more than a
// trace, and those of them that are not antialiasing: a difference that is
// large, or lies off an edge of the page's own drawing.
function differences(geometry, native, page) {
  const { side } = geometry;
  const flat = (x, y) => {
    const [r0, g0, b0] = rgbAt(page, side, x, y);
    for (let dy = -1; dy <= 1; dy++) {
      for (let dx = -1; dx <= 1; dx++) {
        const nx = Math.min(side - 1, Math.max(0, x + dx));
        const ny = Math.min(side - 1, Math.max(0, y + dy));
        const [r, g, b] = rgbAt(page, side, nx, ny);
        if (Math.max(Math.abs(r - r0), Math.abs(g - g0), Math.abs(b - b0)) > 24) return false;
      }
    }
    return true;
  };
  let differing = 0;
  const faults = [];
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      if (inside(geometry.spinner, x, y)) continue;
      const a = rgbAt(native, side, x, y);
      const b = rgbAt(page, side, x, y);
      const d = Math.max(...a.map((v, i) => Math.abs(v - b[i])));
      if (d <= 16) continue;
      differing++;
      if (d > 100 || flat(x, y)) faults.push({ x, y, native: a, page: b });
    }
  }
  return { differing, faults };
}

for (const { name, env, scale, zoom } of [
  { name: 'at scale 1', env: {}, scale: 1, zoom: 1 },
  { name: 'at window scale 2 (HiDPI)', env: { GDK_SCALE: '2' }, scale: 2, zoom: 1 },
  { name: 'with text scaled to 200 % (the page keeps its layout)', env: { GDK_DPI_SCALE: '2' }, scale: 1, zoom: 1 },
]) {
  test(`the splash ${name}: the logo from the first frame, then the page in its place with no blank frame`,
    async (t) => {
      const scenario = await startScenario();
      t.after(() => scenario.close());
      const screen = await openScreen(scenario.display.display);
      t.after(() => screen.close());
      const geometry = splashGeometry({ scale, zoom });
      const run = scenario.launch(LUMARO, { env });
      // Until the page has shown for a while: each change of what the splash
      // area shows, from before the window maps.
      let pageSince = null;
      const deadline = performance.now() + scaled(30000);
      const frames = await recordFrames(screen, geometry.box, splashKind(geometry), (changes) => {
        if (performance.now() > deadline) return true;
        const last = changes.at(-1);
        if (last?.kind !== 'page') return false;
        pageSince ??= performance.now();
        return performance.now() - pageSince > 1000;
      });
      const kinds = frames.map((f) => f.kind);
      assert.match(kinds.join(' '), /^(root )?(field )?cover page$/,
        'the native frame, at most a moment of bare field before its first draw, then the page');

      const native = frames.find((f) => f.kind === 'cover').pixels;
      const page = frames.find((f) => f.kind === 'page').pixels;
      const { differing, faults } = differences(geometry, native, page);
      assert.deepEqual(faults.slice(0, 5), [], `${faults.length} of ${differing} differing pixels are not antialiasing`);
      t.diagnostic(`${differing} pixels outside the spinner differ, all on the emblem's edges`);

      const [id] = findWindows(scenario.display, 'Lumaro');
      closeWindow(scenario.display, id);
      assert.equal((await run.ended()).code, 0);
    });
}

// The first load's page (brown, in the page that changes) must never be what
// the reveal shows: its first frame is the reload's own.
const isStale = (pixels) => {
  let brown = 0;
  for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 2] === 0x65 && pixels[i + 1] === 0x43 && pixels[i] === 0x21) brown++;
  return brown > pixels.length / 8;
};

for (const { name, site, path } of [
  { name: 'after its second load', site: {}, path: '/tvz10/' },
  { name: 'by the watchdog, while the reload hangs', site: { hangAfter: 1 }, path: '/tvz10/' },
  { name: 'after a reload that changed the page', site: HOSTILE_SITE, path: '/tvz10/hostile/twotone.html' },
]) {
  test(`the site window revealed ${name} shows the player from its first frame`, async (t) => {
    const scenario = await startScenario({
      steps: [{ cmd: 'open_site', args: { url: `http://site.test${path}` } }],
      site, extraHosts: { 'site.test': '127.0.0.1' },
    });
    t.after(() => scenario.close());
    const screen = await openScreen(scenario.display.display);
    t.after(() => screen.close());
    const run = scenario.launch(FIXTURE);
    let pageSince = null;
    const deadline = performance.now() + scaled(30000);
    const classify = (pixels) => (isStale(pixels) ? 'the first load' : siteKind(pixels));
    const frames = await recordFrames(screen, SITE_AREA, classify, (changes) => {
      if (performance.now() > deadline) return true;
      if (changes.at(-1)?.kind !== 'page') return false;
      pageSince ??= performance.now();
      return performance.now() - pageSince > 1000;
    });
    t.diagnostic(frames.map((f) => `${f.kind}@${f.at.toFixed(0)}`).join(' '));
    assert.deepEqual(frames.map((f) => f.kind), ['root', 'page'], 'nothing but the page once the window maps');
    const loads = scenario.requests((r) => r.host === 'site.test' && r.path === path).length;
    assert.equal(loads, 2, 'the load and its reload');
    const [id] = findWindows(scenario.display, 'Lumaro');
    closeWindow(scenario.display, id);
    assert.equal((await run.ended()).code, 0);
  });
}

