// The player's brand title bar in a locale that writes decimals with a
// comma (German): GTK rejects a style sheet with "rgba(2,31,6,1,000)", and
// the bar would take the theme's colours.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { closeWindow, findWindows, geometry, region, screenshot } from './lib/display.mjs';
import { FIXTURE, outputPath, startScenario } from './lib/harness.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const BRAND = '#021f06';

test('German: the player\'s title bar takes the brand colours', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/beat.html' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  // The locale made for this run alone, as the machine need not have it.
  const locales = join(scenario.dir, 'locales');
  mkdirSync(locales);
  execFileSync('localedef', ['-i', 'de_DE', '-f', 'UTF-8', join(locales, 'de_DE.UTF-8')]);
  const run = scenario.launch(FIXTURE, { env: { LANG: 'de_DE.UTF-8', LOCPATH: locales } });
  const site = await scenario.waitFor('the player window alone on screen', () => {
    const shown = findWindows(scenario.display, 'Lumaro');
    return shown.length === 1 && geometry(scenario.display, shown[0])?.width >= 1280 ? shown[0] : null;
  }, 30000);
  const box = geometry(scenario.display, site);
  // The bar is the top of the window (GTK draws it), clear of its corner.
  const bar = await scenario.waitFor('the title bar in the brand colour', (see) => {
    const colour = region(screenshot(scenario.display, outputPath('title-bar-de.png')), box).at(12, 8);
    see(colour);
    return colour === BRAND ? colour : null;
  });
  assert.equal(bar, BRAND);
  assert.doesNotMatch(run.stderr, /Theme parsing error|Expected a number/, 'GTK took every style sheet');
  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});
