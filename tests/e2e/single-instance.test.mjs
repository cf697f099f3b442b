// One player per session: a second start while the first is stopped (a
// debugger, a hung main loop) must not wait for it, nor start a second
// player beside it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { closeWindow, findWindows, geometry } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';
import { programProcess } from './lib/processes.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

test('a second start while the first is stopped ends at once with status 0 and says why; the first goes on', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/beat.html' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  // A session bus of the test's own, on a socket path that reaches into the
  // network namespace.
  const socket = join(scenario.dir, 'session-bus');
  const bus = spawn('dbus-daemon', ['--session', '--nofork', `--address=unix:path=${socket}`], { stdio: 'ignore' });
  t.after(() => bus.kill('SIGTERM'));
  await scenario.waitFor('the session bus socket', () => existsSync(socket));
  const env = { DBUS_SESSION_BUS_ADDRESS: `unix:path=${socket}` };

  const first = scenario.launch(FIXTURE, { env });
  const site = await scenario.waitFor('the player window alone on screen', () => {
    const shown = findWindows(scenario.display, 'Lumaro');
    return shown.length === 1 && findWindows(scenario.display, 'Lumaro', { visible: false }).length === 1
      && geometry(scenario.display, shown[0])?.width >= 1280 ? shown[0] : null;
  }, 30000);
  const { pid } = programProcess(first.child.pid);
  process.kill(pid, 'SIGSTOP');
  let stopped = true;
  t.after(() => { if (stopped) process.kill(pid, 'SIGCONT'); });

  const second = scenario.launch(FIXTURE, { env });
  // GApplication alone waited 25 s here, then ran a second player.
  const ended = await second.ended(8000);
  t.diagnostic(`the second start ended after ${ended.at} ms`);
  assert.equal(ended.code, 0, `the second start: ${JSON.stringify(ended)}`);
  assert.match(ended.stderr, /runs already but does not answer/);
  assert.deepEqual(findWindows(scenario.display, 'Lumaro', { visible: false }), [site], 'no second splash or player');

  // Continued, it takes its close request as before.
  process.kill(pid, 'SIGCONT');
  stopped = false;
  closeWindow(scenario.display, site);
  assert.equal((await first.ended()).code, 0);
});
