// The whole course on the desktops people run: Wayland compositors (weston,
// and sway, which draws title bars itself unless a window asks not to), and
// X11 with text scaling and HiDPI. What the user sees is read from the
// compositor and from the pixels; screenshots go to the screenshots folder.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  SCREEN, closeWindow, findWindows, geometry, property, region, screenshot, xTool,
} from './lib/display.mjs';
import { LUMARO, REPO, outputPath, startScenario } from './lib/harness.mjs';
import { pointerMoveSeen, startMutter, startSway, startWeston } from './lib/wayland.mjs';

const DOMAINS = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);
const BRAND = '#021f06';

const isLime = (r, g, b) => g > 200 && r > 100 && r < 200 && b < 80;
// The spinner's track, white at 15 % over the brand field, and its lime arc.
const isRing = (r, g, b) => isLime(r, g, b) || (g > 50 && g < 90 && g - r > 15 && b < 60);

function bounds(area, test, from = 0) {
  let box = null;
  for (let y = from; y < area.height; y++) {
    for (let x = 0; x < area.width; x++) {
      const [r, g, b] = area.rgb(x, y);
      if (!test(r, g, b)) continue;
      box ??= { left: x, top: y, right: x, bottom: y };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.bottom = y;
    }
  }
  return box && { x: box.left, y: box.top, width: box.right - box.left + 1, height: box.bottom - box.top + 1 };
}

// Where the splash page put its logo and spinner, in the window's logical
// pixels, from a screenshot of the window's box at `scale` device pixels.
function splashLayout(file, box, scale = 1) {
  const area = region(file, box);
  const shrink = (b) => b && Object.fromEntries(Object.entries(b).map(([k, v]) => [k, Math.round(v / scale)]));
  const field = [[2, 2], [box.width - 3, 2], [2, box.height - 3], [box.width - 3, box.height - 3]]
    .map(([x, y]) => area.at(x, y));
  return {
    field,
    logo: shrink(bounds({ ...area, height: 320 * scale }, isLime)),
    ring: shrink(bounds(area, isRing, 320 * scale)),
  };
}

// The layout at 1x under openbox, as host.test.mjs checks it: logo in the
// centre, the spinner's 48 px ring under it, whole.
const RING = { x: 206, y: 330, width: 48, height: 48 };
function assertSplashLayout(layout, what) {
  assert.ok(layout.ring, `${what}: no spinner on screen`);
  assert.deepEqual(layout.field, [BRAND, BRAND, BRAND, BRAND], `${what}: brand field to the corners`);
  assert.ok(layout.logo && Math.abs(layout.logo.x + layout.logo.width / 2 - 230) <= 3
    && layout.logo.width > 120 && layout.logo.width <= 200, `${what}: logo ${JSON.stringify(layout.logo)}`);
  for (const key of Object.keys(RING)) {
    assert.ok(Math.abs(layout.ring[key] - RING[key]) <= 2, `${what}: spinner ${JSON.stringify(layout.ring)}`);
  }
}

const PAGE = '#123456';  // the test site's background
const hex = (r, g, b) => `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
const isColour = (...colours) => {
  const wanted = colours.map((c) => parseInt(c.slice(1), 16));
  return (r, g, b) => wanted.includes((r << 16) | (g << 8) | b);
};
const inside = (box, inner) => inner && { ...inner, x: box.x + inner.x, y: box.y + inner.y };

// The title bar at the top of a window's box: its height (rows of its colour
// near the left edge, clear of a rounded corner), its colour, and whether
// white text sits in it.
function titleBar(file, box) {
  const area = region(file, { ...box, height: Math.min(box.height, 120) });
  const colour = area.at(12, 0);
  let height = 0;
  while (height < area.height && area.at(12, height) === colour) height++;
  const bar = region(file, { ...box, height });
  return { colour, height, whiteText: bar.some((r, g, b) => r > 230 && g > 230 && b > 230) };
}

// The player page reports whether it has the keyboard focus: once shown,
// and whenever that changes.
const SITE_SCRIPT = `(function () {
  function report() {
    fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: 'focus',
      data: { focus: document.hasFocus(), width: innerWidth, height: innerHeight } }) });
  }
  document.addEventListener('visibilitychange', report);
  window.addEventListener('focus', report);
  window.addEventListener('blur', report);
  if (document.visibilityState === 'visible') report();
})();`;
const pageFocus = (scenario) => scenario.reports().filter((r) => r.kind === 'focus').at(-1)?.data;

// A mirror that never answers holds the first batch until its probe gives
// up (2.5 s), and the site answers each of its two loads after 1.5 s: time
// to look at the splash.
const mirrors = { [DOMAINS[0]]: { health: 'hang' }, [DOMAINS[1]]: { health: 'up' } };
const slowSite = { script: SITE_SCRIPT, delayMs: 1500 };
const siteLoads = (scenario) => scenario.requests((r) => r.path === '/tvz10/');

// Where a window of these colours is on the screen, from screenshots: the
// same box twice in a row, so not a frame of the compositor's animation.
async function findByPixels(scenario, what, colours, accept) {
  const file = join(scenario.dir, 'find.png');
  let last = '';
  return scenario.waitFor(what, () => {
    const shot = region(scenario.display.screenshot(file), { x: 0, y: 0, width: SCREEN.width, height: SCREEN.height });
    const box = bounds(shot, isColour(...colours));
    const seen = JSON.stringify(box);
    const steady = seen === last;
    last = seen;
    return box && steady && accept(box) ? box : null;
  }, 30000);
}

// The site window from its brand title bar down: the bar, and the page
// under it at its left edge.
function siteBox(file, bar) {
  const area = region(file, { x: bar.x, y: bar.y, width: bar.width, height: SCREEN.height - bar.y });
  const header = titleBar(file, bar);
  let page = 0;
  // Clear of the page's heading on the left.
  while (header.height + page < area.height && area.at(bar.width - 40, header.height + page) === PAGE) page++;
  return { ...header, width: bar.width, page };
}

// Each compositor's way to find the windows, to tell whether the site window
// has the focus, and to close it as the user would.
const lumaro = async (desktop) => (await desktop.windows()).filter((w) => w.title === 'Lumaro');
// The close button, pressed once the program has seen the pointer on it: a
// Wayland client tells it in its WAYLAND_DEBUG output, an X client on
// Xwayland through Xwayland's pointer (the desktop's own witness).
const clickClose = (desktop, bar, height, run) => desktop.click(bar.x + bar.width - 24, bar.y + Math.floor(height / 2),
  desktop.kind === 'xwayland' ? {} : { seen: pointerMoveSeen(() => run.stderr) });
const byPixels = {
  splash: (scenario) => findByPixels(scenario, 'the splash', [BRAND], (box) => box.width >= 400),
  // The brand title bar alone: the page under it has its own colour.
  site: (scenario) => findByPixels(scenario, 'the site window', [BRAND], (box) => box.width >= 960 && box.height < 100),
  close: clickClose,
  // The page has the keyboard focus when its window is the active one.
  focused: (scenario) => pageFocus(scenario)?.focus,
};
const COMPOSITORS = [
  {
    name: 'weston',
    start: () => startWeston(),
    ...byPixels,
    async splash(scenario) {
      const [view] = await scenario.waitFor('the splash', async () => {
        const shown = await lumaro(scenario.display);
        return shown.length === 1 ? shown : null;
      }, 20000);
      assert.equal(view.app, 'com.lumaro.desktop', 'the desktop matches it to the application');
      return byPixels.splash(scenario);
    },
  },
  { name: 'mutter', start: () => startMutter(), ...byPixels },
  // X11 through mutter's Xwayland: GTK can place the window there, and X
  // tools find it.
  {
    name: 'xwayland',
    start: () => startMutter({ xwayland: true }),
    centred: true,
    ...byPixels,
    async splash(scenario) {
      const screen = scenario.display;
      // The X window holds GTK's shadow too: left, right, top, bottom (set a
      // moment after the window appears).
      const [id, left, right, top, bottom] = await scenario.waitFor('the splash and its frame extents', () => {
        const [found] = findWindows(screen, 'Lumaro');
        const extents = found && /= (\d+), (\d+), (\d+), (\d+)/.exec(property(screen, found, '_GTK_FRAME_EXTENTS'));
        return extents ? [found, ...extents.slice(1).map(Number)] : null;
      }, 20000);
      const box = geometry(screen, id);
      return { x: box.x + left, y: box.y + top, width: box.width - left - right, height: box.height - top - bottom };
    },
  },
  {
    name: 'sway',
    start: () => startSway(),
    centred: true,  // sway centres a window that floats
    // Headless sway has no keyboard to give the page: its tree tells.
    focused: async (scenario) => (await lumaro(scenario.display)).find((w) => w.floating)?.focused,
    async splash(scenario) {
      // Right after mapping sway may not have settled the decoration mode
      // yet: no title bar of its own at any time, client-side in the end.
      const seen = new Set();
      const win = await scenario.waitFor('the splash', async () => {
        const shown = await lumaro(scenario.display);
        for (const w of shown) seen.add(`${w.border}/${w.deco}`);
        return shown.length === 1 && shown[0].border === 'csd' ? shown[0] : null;
      }, 20000);
      assert.ok(![...seen].some((state) => state.startsWith('normal') || !state.endsWith('/0')), [...seen].join());
      assert.ok(win.floating, 'floating, so it keeps its size');
      return win;
    },
    async site(scenario) {
      const desktop = scenario.display;
      // Settled: sway shows a new window without any border for a moment.
      const win = await scenario.waitFor('the site window', async () =>
        (await lumaro(desktop)).find((w) => w.width >= 960 && w.border !== 'none'), 30000);
      // Tiled, sway draws its title bar: ours steps aside, one bar.
      assert.ok(!win.floating && win.deco > 0, JSON.stringify(win));
      // The page is under sway's bar once the view has been drawn at the new size.
      await scenario.waitFor('no second title bar under sway\'s', () =>
        titleBar(desktop.screenshot(outputPath('sway-site-tiled.png')), win).colour === PAGE, 5000);
      // Floating, sway draws none: ours is the one bar.
      desktop.swaymsg(`[con_id=${win.id}]`, 'floating', 'enable');
      const floating = await scenario.waitFor('the window to float', async () =>
        (await lumaro(desktop)).find((w) => w.floating && w.border === 'csd' && w.deco === 0), 10000);
      this.floating = floating;
      return floating;
    },
    close(desktop) { desktop.close(this.floating); },
  },
];

for (const compositor of COMPOSITORS) {
  test(`${compositor.name}: frameless 460 x 460 splash, discovery, the reveal with the brand title bar, exit 0`, async (t) => {
    const scenario = await startScenario({ mirrors, site: slowSite, display: compositor.start });
    t.after(() => scenario.close());
    const desktop = scenario.display;
    const run = scenario.launch(LUMARO, { env: { WAYLAND_DEBUG: 'client' } });

    const splash = await compositor.splash(scenario);
    const splashShot = outputPath(`${compositor.name}-splash.png`);
    await scenario.waitFor('the splash page to paint', () =>
      splashLayout(desktop.screenshot(splashShot), splash).ring, 10000);
    const position = { x: splash.x, y: splash.y };
    t.diagnostic(`splash at ${JSON.stringify(position)}`);
    if (compositor.centred) {
      // GTK centres the window with its shadow, a few pixels taller below.
      assert.ok(Math.abs(position.x - (SCREEN.width - 460) / 2) <= 1
        && Math.abs(position.y - (SCREEN.height - 460) / 2) <= 3, 'centred on the screen');
    }
    assert.deepEqual([splash.width, splash.height], [460, 460], `the window alone, no title bar or frame: ${JSON.stringify(splash)}`);
    assertSplashLayout(splashLayout(splashShot, splash), 'splash');
    // Never a frame asked of the compositor; sway offers to draw one (the KDE
    // server-decoration protocol), weston and mutter do not.
    assert.doesNotMatch(run.stderr, /request_mode\(2\)/);
    if (compositor.name === 'sway') assert.match(run.stderr, /server_decoration@\d+\.request_mode\(1\)/);

    const bar = await compositor.site(scenario);
    assert.equal(siteLoads(scenario).length, 2, 'the load and its reload');
    const site = await scenario.waitFor('the brand title bar over the 1280 x 800 page', (see) => {
      const seen = siteBox(desktop.screenshot(outputPath(`${compositor.name}-site.png`)), bar);
      see(seen);
      return seen.colour === BRAND && seen.whiteText && seen.width === 1280 && seen.page === 800 ? seen : null;
    }, 10000);
    // Mutter on Xwayland hands the focus over late on a busy machine.
    await scenario.waitFor('the site window to have the focus', () => compositor.focused(scenario), 15000);
    writeFileSync(outputPath(`${compositor.name}-windows.json`), `${JSON.stringify({ splash, bar, site, focus: pageFocus(scenario) })}\n`);
    await compositor.close(desktop, bar, site.height, run);
    assert.equal((await run.ended()).code, 0);
  });
}

// Enlarged from 1x, every 2 x 2 block of the logo would be one colour.
function assertCrisp(file, box) {
  const logo = region(file, { x: box.x + 260, y: box.y + 260, width: 400, height: 400 });
  let edged = 0;
  let lime = 0;
  for (let y = 0; y < logo.height; y += 2) {
    for (let x = 0; x < logo.width; x += 2) {
      const block = [logo.rgb(x, y), logo.rgb(x + 1, y), logo.rgb(x, y + 1), logo.rgb(x + 1, y + 1)];
      if (!block.some((rgb) => isLime(...rgb))) continue;
      lime++;
      if (new Set(block.map(String)).size > 1) edged++;
    }
  }
  assert.ok(edged / lime > 0.05, `crisp edges: ${edged} of ${lime} blocks`);
}

// HiDPI on Wayland: weston's output at scale 2.
test('weston at scale 2: the splash is 460 x 460 logical pixels, drawn crisp at 920 x 920', async (t) => {
  const scenario = await startScenario({ display: () => startWeston({ scale: 2 }) });
  t.after(() => scenario.close());
  const desktop = scenario.display;
  const run = scenario.launch(LUMARO);
  const file = outputPath('weston-scale-2-splash.png');
  const whole = { x: 0, y: 0, width: SCREEN.width * 2, height: SCREEN.height * 2 };
  const box = await scenario.waitFor('the painted splash', () => {
    const found = bounds(region(desktop.screenshot(file), whole), isColour(BRAND));
    return found && splashLayout(file, found, 2).ring ? found : null;
  }, 20000);
  assert.deepEqual([box.width, box.height], [920, 920]);
  assertSplashLayout(splashLayout(file, box, 2), 'scale 2');
  assertCrisp(file, box);
  assert.equal(run.child.exitCode, null);
});

// X11 under openbox: text scaling the three ways a desktop sets it, and
// HiDPI. The splash page must keep the layout it has at 1; at GDK_SCALE=2
// it is drawn at twice the pixels, not enlarged.
test('X11: the splash keeps its layout under text scaling, and is crisp at scale 2', async (t) => {
  const scenario = await startScenario();
  t.after(() => scenario.close());
  const screen = scenario.display;
  const cases = [
    { name: 'text-1.25', env: { GDK_DPI_SCALE: '1.25' } },
    { name: 'text-2', env: { GDK_DPI_SCALE: '2' } },
    { name: 'xft-dpi-192', env: {}, resources: 'Xft.dpi: 192\n' },
    { name: 'scale-2', env: { GDK_SCALE: '2' }, scale: 2 },
  ];
  for (const { name, env, resources = 'Xft.dpi: 96\n', scale = 1 } of cases) {
    xTool('xrdb', ['-load', '-'], screen.env, { input: resources, stdio: ['pipe', 'pipe', 'ignore'] });
    const run = scenario.launch(LUMARO, { env });
    const [id] = await scenario.waitFor('the splash', () => {
      const ids = findWindows(screen, 'Lumaro');
      return ids.length ? ids : null;
    }, 20000);
    const box = geometry(screen, id);
    assert.deepEqual([box.width, box.height], [460 * scale, 460 * scale], name);
    // Once the page has painted (the window's native first frame has no
    // spinner), it has the layout it has at 1.
    const file = outputPath(`x11-splash-${name}.png`);
    await scenario.waitFor(`${name}: the page painted in its layout at 1`, () => {
      assertSplashLayout(splashLayout(screenshot(screen, file), box, scale), name);
      return true;
    }, 10000);
    if (scale === 2) assertCrisp(file, box);
    closeWindow(screen, id);
    assert.equal((await run.ended()).code, 0, name);
  }
});

// Without a compositor GTK draws the site window's frame itself: 5 px that
// are its resize handles. They take the brand colour, and still resize.
test('X11: the site window frame is the brand colour all round, and dragging its edge resizes it', async (t) => {
  const scenario = await startScenario({ mirrors: { [DOMAINS[0]]: { health: 'up' } } });
  t.after(() => scenario.close());
  const screen = scenario.display;
  const run = scenario.launch(LUMARO);
  const site = await scenario.waitFor('the reveal', () => {
    const all = findWindows(screen, 'Lumaro', { visible: false });
    const [shown] = findWindows(screen, 'Lumaro');
    return all.length === 1 && shown && geometry(screen, shown)?.width >= 1280 ? shown : null;
  }, 30000);
  const box = geometry(screen, site);
  const file = outputPath('x11-site-frame.png');
  const mid = { x: Math.floor(box.width / 2), y: Math.floor(box.height / 2) };
  await scenario.waitFor('the page inside a brand-coloured frame', () => {
    const frame = region(screenshot(screen, file), box);
    const edges = [];
    for (let d = 0; d < 5; d++) {
      edges.push(frame.at(d, mid.y), frame.at(box.width - 1 - d, mid.y), frame.at(mid.x, box.height - 1 - d),
        frame.at(d, 2), frame.at(mid.x, d));
    }
    assert.deepEqual([...new Set(edges)], [BRAND], 'nothing from the theme round the window');
    assert.equal(frame.at(5, mid.y), PAGE, 'the page right inside the frame');
    assert.deepEqual(titleBar(file, { ...box, x: box.x + 5, y: box.y + 5, width: box.width - 10 }),
      { colour: BRAND, whiteText: true, height: titleBar(file, { ...box, x: box.x + 5, y: box.y + 5 }).height });
    return true;
  }, 10000);

  // A user's drag of the right edge, 120 px outwards, in three steps: each
  // one once the window has followed the one before. The window manager
  // takes the drag over from GTK a moment after the press; a move before
  // that is lost, so each step is repeated a pixel to and fro until the
  // window follows it.
  const edge = { x: box.x + box.width - 2, y: box.y + mid.y };
  screen.x('xdotool', ['mousemove', String(edge.x), String(edge.y), 'mousedown', '1']);
  let wider;
  for (const step of [40, 80, 120]) {
    let jiggle = 0;
    wider = await scenario.waitFor(`the window to follow the drag to +${step} px`, (see) => {
      screen.x('xdotool', ['mousemove', String(edge.x + step - (jiggle++ % 2)), String(edge.y)]);
      const now = geometry(screen, site);
      see(now);
      return now.width >= box.width + step - 20 ? now : null;
    }, 5000);
  }
  screen.x('xdotool', ['mousemove', String(edge.x + 120), String(edge.y), 'mouseup', '1']);
  wider = await scenario.waitFor('the resize to settle', (see) => {
    const now = geometry(screen, site);
    see(now);
    return now.width >= box.width + 100 ? now : null;
  }, 5000);
  assert.ok(wider.width <= box.width + 125, JSON.stringify(wider));
  closeWindow(screen, site);
  assert.equal((await run.ended()).code, 0);
});
