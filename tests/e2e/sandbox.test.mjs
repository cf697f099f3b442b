// Every web process of both windows runs in the engine's bubblewrap sandbox,
// as root and as an ordinary user; where user namespaces are denied, both
// windows still show, and one line on standard error says why; where
// bubblewrap is broken otherwise, the program does not start.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { closeWindow, findWindows } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';
import { confinement, programProcess, webProcesses } from './lib/processes.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const SITE = 'http://site.test/tvz10/hostile/beat.html?delayFirst=4000';
const NO_SANDBOX = /^lumaro: web pages run without the engine's sandbox here: .+$/m;

async function openSite(launchOptions) {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: SITE } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  const run = scenario.launch(FIXTURE, launchOptions);
  return { scenario, run };
}

// The splash's web process and the hidden site window's, while the site's
// first answer is held back.
async function bothWindowsProcesses(scenario, run) {
  await scenario.waitFor('the site window to start loading',
    () => scenario.requests((r) => r.path === '/tvz10/hostile/beat.html').length === 1, 30000);
  return scenario.waitFor('a web process for each window', () => {
    const processes = webProcesses(run.child.pid);
    return processes.length >= 2 ? processes : null;
  });
}

async function revealedAndClosed(scenario, run) {
  await scenario.waitFor('the player on screen', () => scenario.reports()
    .some((r) => r.kind === 'beat' && r.data.visible), 20000);
  const [site] = findWindows(scenario.display, 'Lumaro');
  closeWindow(scenario.display, site);
  return run.ended();
}

for (const { who, options } of [
  { who: 'root', options: {} },
  { who: 'an ordinary user', options: { asNobody: true } },
]) {
  test(`as ${who}: every web process has seccomp, no new privileges and a mount namespace of its own`, { timeout: 120000 }, async (t) => {
    const { scenario, run } = await openSite(options);
    t.after(() => scenario.close());
    const processes = await bothWindowsProcesses(scenario, run);
    const program = confinement(programProcess(run.child.pid).pid);
    for (const { pid } of processes) {
      const confined = confinement(pid);
      t.diagnostic(`web process ${pid}: ${JSON.stringify(confined)} (program: ${program.mountNamespace})`);
      assert.equal(confined.seccomp, 2, 'a seccomp filter');
      assert.equal(confined.noNewPrivs, 1);
      assert.notEqual(confined.mountNamespace, program.mountNamespace);
      assert.equal(confined.uid, program.uid);
    }
    const { code, stderr } = await revealedAndClosed(scenario, run);
    assert.equal(code, 0);
    assert.doesNotMatch(stderr, NO_SANDBOX);
  });
}

test('without user namespaces: the splash and the player still show, and stderr says the sandbox is off', { timeout: 120000 }, async (t) => {
  const { scenario, run } = await openSite({ asNobody: true, userNamespaces: false });
  t.after(() => scenario.close());
  await scenario.waitFor('the splash page', () => scenario.reports().some((r) => r.kind === 'boot'), 30000);
  const processes = await bothWindowsProcesses(scenario, run);
  for (const { pid } of processes) {
    t.diagnostic(`web process ${pid}: ${JSON.stringify(confinement(pid))}`);
  }
  const { code, stderr } = await revealedAndClosed(scenario, run);
  assert.equal(code, 0);
  t.diagnostic(stderr.match(NO_SANDBOX)[0]);
  assert.equal(stderr.split('\n').filter((line) => NO_SANDBOX.test(line)).length, 1);
});

// bubblewrap itself broken (here: not executable), where user namespaces
// work: no start past it, and the reason on stderr.
test('a broken bubblewrap: the program does not start, and says why', { timeout: 60000 }, async (t) => {
  const scenario = await startScenario({});
  t.after(() => scenario.close());
  const broken = join(scenario.dir, 'bwrap');
  writeFileSync(broken, '');
  const run = scenario.launch('unshare', { args: ['-m', '--propagation', 'private', 'sh', '-c',
    'mount --bind "$0" /usr/bin/bwrap && exec "$1"', broken, FIXTURE] });
  const { code, stderr } = await run.exit;
  assert.notEqual(code, 0, stderr);
  assert.match(stderr, /the engine's sandbox cannot start: Failed to execute child process .*bwrap.* \(Permission denied\)/);
  assert.doesNotMatch(stderr, NO_SANDBOX);
  assert.deepEqual(findWindows(scenario.display, 'Lumaro', { visible: false }), [], 'no window');
});
