// Back and forward in the player, as in a browser: Alt+Left and Alt+Right,
// and the mouse's back and forward buttons, after a link and after the
// page's own pushState.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { activeWindow, closeWindow, findWindows, geometry } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const PAGE = 'http://site.test/tvz10/hostile/history.html';

test('back and forward: Alt+Left, Alt+Right and the mouse\'s buttons 8 and 9, after a link and after pushState', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: PAGE } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const { display } = scenario;
  const places = () => scenario.reports().filter((r) => r.kind === 'at').map((r) => r.data);
  const run = scenario.launch(FIXTURE);
  const site = await scenario.waitFor('the player window alone on screen', () => {
    const shown = findWindows(display, 'Lumaro');
    return shown.length === 1 && findWindows(display, 'Lumaro', { visible: false }).length === 1
      && geometry(display, shown[0])?.width >= 1280 ? shown[0] : null;
  }, 30000);
  display.x('xdotool', ['windowactivate', String(site)]);
  await scenario.waitFor('the player to have the focus', () => activeWindow(display) === site);
  const box = geometry(display, site);
  const at = (x) => [String(box.x + Math.round(box.width * x)), String(box.y + Math.round(box.height / 2))];
  // Right after the reveal a click can be lost: clicks off the link until
  // the page sees one.
  await scenario.waitFor('the page to see a click', () => {
    display.x('xdotool', ['mousemove', ...at(0.75), 'click', '1']);
    return scenario.reports().some((r) => r.kind === 'pressed');
  });

  // What the user does, and where the page says it is after it.
  const step = async (what, act, query, how) => {
    const seen = places().length;
    act();
    const place = await scenario.waitFor(`the page at "${query}" after ${what}`, (see) => {
      const after = places().slice(seen);
      see(after);
      return after.find((p) => new URL(p.href).search === query && (!how || p.how === how));
    });
    t.diagnostic(`${what}: ${place.href} (${place.how})`);
  };
  const key = (name) => () => display.x('xdotool', ['key', name]);
  const button = (number) => () => display.x('xdotool', ['click', String(number)]);
  const link = () => display.x('xdotool', ['mousemove', ...at(0.25), 'click', '1', 'mousemove', ...at(0.75)]);

  await step('the link', link, '?channel=2');
  await step('Alt+Left', key('alt+Left'), '');
  await step('Alt+Right', key('alt+Right'), '?channel=2');
  await step('the back button', button(8), '');
  await step('the forward button', button(9), '?channel=2');

  await step('pushState', key('p'), '?channel=3', 'pushed');
  await step('Alt+Left after pushState', key('alt+Left'), '?channel=2', 'popstate');
  await step('Alt+Right after pushState', key('alt+Right'), '?channel=3', 'popstate');
  await step('the back button after pushState', button(8), '?channel=2', 'popstate');
  await step('the forward button after pushState', button(9), '?channel=3', 'popstate');

  closeWindow(display, site);
  assert.equal((await run.ended()).code, 0);
});
