// Back and forward in the player, as in a browser: Alt+Left and Alt+Right,
// and the mouse's back and forward buttons, after a link and after the
// page's own pushState; on X11 and on weston.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { closeWindow, findWindows, focusWindow, geometry } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';
import { startWeston } from './lib/wayland.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const PAGE = 'http://site.test/tvz10/hostile/history.html';

// What each desktop lets the test do as the user: find the player, click at
// a share of its width (half-way down), type keys, press the mouse's side
// buttons (X11 alone: weston's own tools have no such button), and close it.
const DESKTOPS = {
  X11: {
    start: undefined,
    sideButtons: true,
    async player(scenario) {
      const { display } = scenario;
      const id = await scenario.waitFor('the player window alone on screen', () => {
        const shown = findWindows(display, 'Lumaro');
        return shown.length === 1 && findWindows(display, 'Lumaro', { visible: false }).length === 1
          && geometry(display, shown[0])?.width >= 1280 ? shown[0] : null;
      }, 30000);
      await focusWindow(display, id, 'the player', scenario.waitFor);
      const box = geometry(display, id);
      const at = (x) => [String(box.x + Math.round(box.width * x)), String(box.y + Math.round(box.height / 2))];
      return {
        click: (x) => display.x('xdotool', ['mousemove', ...at(x), 'click', '1', 'mousemove', ...at(0.75)]),
        key: (name) => display.x('xdotool', ['key', name]),
        button: (number) => display.x('xdotool', ['click', String(number)]),
        close: () => closeWindow(display, id),
      };
    },
  },
  weston: {
    start: () => startWeston(),
    sideButtons: false,
    async player(scenario) {
      const desktop = scenario.display;
      const [box] = await scenario.waitFor('the player window alone on screen', async () => {
        const all = (await desktop.windows()).filter((w) => w.title === 'Lumaro');
        return all.length === 1 && all[0].width >= 1280 ? all : null;
      }, 40000);
      const at = (x) => [box.x + Math.round(box.width * x), box.y + Math.round(box.height / 2)];
      return {
        click: (x) => desktop.click(...at(x)),
        key: (name) => desktop.key(name),
        close: () => desktop.key('ctrl+w'),
      };
    },
  },
};

for (const [name, desktop] of Object.entries(DESKTOPS)) {
  test(`${name}: back and forward by Alt+Left and Alt+Right${desktop.sideButtons ? ' and the mouse\'s side buttons' : ''}, after a link and after pushState`, { timeout: 150000 }, async (t) => {
    const scenario = await startScenario({
      site: HOSTILE_SITE,
      steps: [{ cmd: 'open_site', args: { url: PAGE } }],
      extraHosts: { 'site.test': '127.0.0.1' },
      ...(desktop.start ? { display: desktop.start } : {}),
    });
    t.after(() => scenario.close());
    const places = () => scenario.reports().filter((r) => r.kind === 'at').map((r) => r.data);
    const run = scenario.launch(FIXTURE);
    const user = await desktop.player(scenario);
    // Right after the reveal a click can be lost: clicks off the link until
    // the page sees one.
    await scenario.waitFor('the page to see a click', async () => {
      await user.click(0.75);
      return scenario.reports().some((r) => r.kind === 'pressed');
    });

    // What the user does, and where the page says it is after it.
    const step = async (what, act, query, how) => {
      const seen = places().length;
      await act();
      const place = await scenario.waitFor(`the page at "${query}" after ${what}`, (see) => {
        const after = places().slice(seen);
        see(after);
        return after.find((p) => new URL(p.href).search === query && (!how || p.how === how));
      });
      t.diagnostic(`${what}: ${place.href} (${place.how})`);
    };
    const key = (keys) => () => user.key(keys);
    const button = (number) => () => user.button(number);

    await step('the link', () => user.click(0.25), '?channel=2');
    await step('Alt+Left', key('alt+Left'), '');
    await step('Alt+Right', key('alt+Right'), '?channel=2');
    if (desktop.sideButtons) {
      await step('the back button', button(8), '');
      await step('the forward button', button(9), '?channel=2');
    }
    await step('pushState', key('p'), '?channel=3', 'pushed');
    await step('Alt+Left after pushState', key('alt+Left'), '?channel=2', 'popstate');
    await step('Alt+Right after pushState', key('alt+Right'), '?channel=3', 'popstate');
    if (desktop.sideButtons) {
      await step('the back button after pushState', button(8), '?channel=2', 'popstate');
      await step('the forward button after pushState', button(9), '?channel=3', 'popstate');
    }

    user.close();
    assert.equal((await run.ended()).code, 0);
  });
}
