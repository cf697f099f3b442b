// No dead ends: whatever goes wrong, the user is told in their language and
// has a way on. A splash whose web process dies at every start backs off and
// then says so.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { findWindows } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';
import { webProcesses } from './lib/processes.mjs';

const windows = (scenario, visible = true) => findWindows(scenario.display, 'Lumaro', { visible });

test('a splash whose web process dies at every start comes back after growing pauses, then shows its notice', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario();
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE, { env: { G_MESSAGES_DEBUG: 'lumaro', LANG: 'de_DE.UTF-8' } });
  // The splash's web process is killed each time its page has started.
  const kills = [];
  const notice = /notice: Lumaro kann seine Startseite nicht anzeigen/;
  await scenario.waitFor('the notice after the last restart', () => {
    const boots = scenario.reports().filter((r) => r.kind === 'boot').length;
    const [page] = webProcesses(run.child.pid);
    if (boots > kills.length && page && !kills.some((k) => k.pid === page.pid)) {
      process.kill(page.pid, 'SIGKILL');
      kills.push({ pid: page.pid, time: Date.now() });
    }
    return notice.test(run.stderr);
  }, 60000).catch((error) => {
    throw new Error(`${error.message}; killed ${kills.length} web processes; stderr:\n${run.stderr}`);
  });
  const gaps = kills.slice(1).map((k, i) => k.time - kills[i].time);
  t.diagnostic(`web processes killed: ${kills.length}; from one to the next (ms): ${gaps.join(', ')}`);
  assert.equal(kills.length, 6, `one start and five restarts; stderr:\n${run.stderr}`);
  // The pauses before the restarts were 0, 250, 500, 1000, 2000 ms, each
  // followed by a page's start.
  assert.ok(gaps[4] >= 2000, `the last restart waited its 2 s: ${gaps}`);
  assert.ok(gaps[4] > gaps[1], `the pauses grew: ${gaps}`);
  assert.equal(scenario.reports().filter((r) => r.kind === 'boot').length, 6, 'no page start after the notice');

  // The notice is a window of its own over the splash; its button (the
  // default, taken with Return) closes the splash, and so the program.
  await scenario.waitFor('the notice on screen', () => windows(scenario).length === 2);
  assert.equal(webProcesses(run.child.pid).length, 0, 'no web process started again');
  scenario.display.x('xdotool', ['key', 'Return']);
  const exit = await run.exit;
  assert.equal(exit.code, 0, exit.stderr);
});
