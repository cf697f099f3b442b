// The bundle is the program's own: a remote page can neither navigate to
// its document nor load or read its files, and the bridge decides by the
// document committed in the view, not by where a navigation is heading.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { closeWindow, findWindows } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';
import { HOSTILE_SITE } from './hostile/site.mjs';

const REFUSED = { ok: false, error: 'Command open_site not allowed by ACL' };
const results = (scenario) => scenario.reports().filter((r) => r.kind === 'result').map((r) => r.data.outcome);

test('the remote site cannot reach the bundle: no navigation, fetch, request, script, image or frame', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/seal.html' } }],
    extraHosts: { 'site.test': '127.0.0.1', 'other.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE);
  const report = (kind) => scenario.reports().find((r) => r.kind === kind)?.data;
  const seal = await scenario.waitFor('the attempts', () => report('seal'), 40000);
  t.diagnostic(JSON.stringify(seal));
  assert.deepEqual(seal, {
    fetch: 'refused: TypeError: Load failed',
    xhr: 'refused',
    script: 'refused',
    image: 'refused',
    frame: seal.frame === 'timed out' ? 'timed out' : 'refused',
    bundleGlobals: 'undefined',
  });
  const race = await scenario.waitFor('the racing messages', () => report('race'));
  assert.deepEqual(race, { before: REFUSED, after: REFUSED });
  const stayed = await scenario.waitFor('the page after its navigation', () => report('still-here'));
  assert.equal(stayed.href, 'http://site.test/tvz10/hostile/seal.html', 'the window never showed the bundle');
  assert.equal(scenario.requests((r) => r.host === 'other.test').length, 0);
  const shown = findWindows(scenario.display, 'Lumaro');
  assert.equal(shown.length, 1, 'the player window alone');
  closeWindow(scenario.display, shown[0]);
  assert.equal((await run.ended()).code, 0);
});

test('a bundle page\'s message while it navigates away is decided by its own document', { timeout: 120000 }, async (t) => {
  const scenario = await startScenario({
    site: HOSTILE_SITE,
    steps: [
      { navigate: 'http://site.test/tvz10/hostile/beat.html?delayFirst=10000' },
      { cmd: 'core:app|version' },
    ],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  t.after(() => scenario.close());
  const run = scenario.launch(FIXTURE);
  // The page sends its message right after it starts the navigation; the
  // navigation's request may reach the server before the answer or after it.
  await scenario.waitFor('the answer and the navigation\'s request', (see) => {
    const navigations = scenario.requests((r) => r.path === '/tvz10/hostile/beat.html').length;
    see({ answers: results(scenario), navigations });
    return results(scenario).length === 1 && navigations === 1;
  }, 30000);
  assert.deepEqual(results(scenario), [{ ok: true, value: '1.0.0' }]);
  // The new page is answered 10 s later: the message came while the bundle
  // document was still the committed one, and none of the new one's reports
  // came before the answer.
  const kinds = scenario.reports().map((r) => r.kind);
  assert.ok(!kinds.includes('beat') || kinds.indexOf('result') < kinds.indexOf('beat'), kinds.join());
  const [splash] = findWindows(scenario.display, 'Lumaro');
  closeWindow(scenario.display, splash);
  assert.equal((await run.ended()).code, 0);
});
