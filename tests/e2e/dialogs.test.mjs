// A dialog lives no longer than its window: the user closes a window while
// its notice or prompt is up, and the program ends cleanly, with status 0
// and no GLib or GTK complaint (a dialog gone with its window, then used, is
// "an instance with invalid (NULL) class pointer").
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { closeWindow, findWindows, geometry } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';
import { nudgeUntilNotice } from './lib/hung_page.mjs';
import { webProcesses } from './lib/processes.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const COMPLAINT = /CRITICAL|invalid \(NULL\) class pointer|invalid unclassed pointer|ERROR: AddressSanitizer/;

// The player on screen, alone.
function playerWindow(scenario) {
  return scenario.waitFor('the player window alone on screen', () => {
    const shown = findWindows(scenario.display, 'Lumaro');
    return shown.length === 1 && geometry(scenario.display, shown[0])?.width >= 1280 ? shown[0] : null;
  }, 30000);
}

// Each case brings its dialog up over a window and answers which window
// the user then closes.
const CASES = [
  {
    name: 'the player\'s "not responding" notice',
    page: 'hang.html',
    async bringUp(scenario, run) {
      const site = await playerWindow(scenario);
      await scenario.waitFor('the page to hang', () => scenario.reports().some((r) => r.kind === 'hanging'));
      await nudgeUntilNotice(scenario, run, site);
      await scenario.waitFor('the notice on screen', () => findWindows(scenario.display, 'Lumaro').length === 2);
      return site;
    },
  },
  {
    name: 'the splash\'s own notice',
    async bringUp(scenario, run) {
      // The splash's web process is killed each time its page has started,
      // until the splash gives up with its notice.
      const killed = new Set();
      await scenario.waitFor('the splash\'s notice', () => {
        const boots = scenario.reports().filter((r) => r.kind === 'boot').length;
        const [page] = webProcesses(run.child.pid);
        if (boots > killed.size && page && !killed.has(page.pid)) {
          process.kill(page.pid, 'SIGKILL');
          killed.add(page.pid);
        }
        return /notice: Lumaro cannot show its start page/.test(run.stderr);
      }, 60000);
      await scenario.waitFor('the notice on screen', () => findWindows(scenario.display, 'Lumaro').length === 2);
      return findWindows(scenario.display, 'Lumaro').find((id) => geometry(scenario.display, id).width === 460);
    },
  },
  {
    name: 'a password prompt',
    page: 'authframe.html',
    async bringUp(scenario) {
      const site = await playerWindow(scenario);
      await scenario.waitFor('the prompt over the player',
        () => findWindows(scenario.display, 'Authentication required by site\\.test').length === 1);
      return site;
    },
  },
];

for (const { name, page, bringUp } of CASES) {
  test(`closing the window with ${name} up ends the program cleanly`, { timeout: 120000 }, async (t) => {
    const scenario = await startScenario(page ? {
      site: HOSTILE_SITE,
      steps: [{ cmd: 'open_site', args: { url: `http://site.test/tvz10/hostile/${page}` } }],
      extraHosts: { 'site.test': '127.0.0.1' },
    } : {});
    t.after(() => scenario.close());
    // A sanitizer build's options reach the program (LUMARO_BUILD_DIR=build-asan).
    const asan = process.env.ASAN_OPTIONS ? { ASAN_OPTIONS: process.env.ASAN_OPTIONS } : {};
    const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro', ...asan } });
    const window = await bringUp(scenario, run);
    assert.ok(window, 'the window under the dialog');
    closeWindow(scenario.display, window);
    const ended = await run.ended();
    assert.equal(ended.code, 0, ended.stderr.slice(-2000));
    assert.doesNotMatch(ended.stderr, COMPLAINT);
  });
}
