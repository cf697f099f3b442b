// How fast a dead web process comes back: SIGKILL of the player's web process
// after the reveal, to the player page running again (its first heartbeat to
// the test server), and of the splash's during discovery, to its first fresh
// probe. Needs root (the end-to-end harness's private network).
// Usage: node bench/recovery.mjs [--runs N]; LUMARO_BUILD_DIR picks the build.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { HOSTILE_SITE } from '../tests/e2e/hostile/site.mjs';
import { FIXTURE, LUMARO, REPO, startScenario } from '../tests/e2e/lib/harness.mjs';
import { webProcesses } from '../tests/e2e/lib/processes.mjs';
import { mirrorNames } from './lib/reveal.mjs';

const { values: options } = parseArgs({ options: { runs: { type: 'string', default: '5' } } });
const RUNS = Number(options.runs);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const beats = (scenario) => scenario.requests((r) => r.host === 'control.test' && r.path === '/report')
  .map((r) => ({ time: r.time, ...JSON.parse(r.body) })).filter((r) => r.kind === 'beat');

async function player() {
  const scenario = await startScenario({
    site: HOSTILE_SITE, steps: [{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/hostile/beat.html' } }],
    extraHosts: { 'site.test': '127.0.0.1' },
  });
  try {
    const run = scenario.launch(FIXTURE);
    await scenario.waitFor('the player on screen', () => beats(scenario).some((b) => b.data.visible), 30000);
    await scenario.waitFor('the splash to go', () => webProcesses(run.child.pid).length === 1);
    const [page] = webProcesses(run.child.pid);
    process.kill(page.pid, 'SIGKILL');
    const died = Date.now();
    const seen = new Set(beats(scenario).map((b) => b.data.document));
    const back = await scenario.waitFor('the player again', () =>
      beats(scenario).find((b) => b.time >= died && !seen.has(b.data.document)), 20000);
    return back.time - died;
  } finally {
    await scenario.close();
  }
}

async function splash() {
  const names = mirrorNames();
  const mirrors = { [names[0]]: { health: 'up', delayMs: 1500 } };
  for (const host of names.slice(1, 6)) mirrors[host] = { health: 'refused' };
  const scenario = await startScenario({ mirrors });
  try {
    const run = scenario.launch(LUMARO);
    const probes = () => scenario.healthChecks(names[0]);
    await scenario.waitFor('the first probe', () => probes().length === 1, 30000);
    const [page] = webProcesses(run.child.pid);
    process.kill(page.pid, 'SIGKILL');
    const died = Date.now();
    const probe = await scenario.waitFor('a fresh pass', () => probes().find((r) => r.time >= died), 20000);
    return probe.time - died;
  } finally {
    await scenario.close();
  }
}

const rows = [];
for (const [what, measure] of [['player: death to its first heartbeat', player],
  ['splash: death to its first fresh probe', splash]]) {
  const times = [];
  for (let i = 0; i < RUNS; i++) times.push(await measure());
  rows.push(`| ${what} | ${median(times)} | ${Math.min(...times)} to ${Math.max(...times)} |`);
}
const table = [`Dead web processes, ${RUNS} runs each (ms)`, '', '| | median | range |', '|---|---|---|', ...rows].join('\n');
console.log(table);
const results = join(REPO, 'bench/results');
mkdirSync(results, { recursive: true });
writeFileSync(join(results, `recovery-${new Date().toISOString().slice(0, 19).replace(/[:T]/g, '-')}.md`), `${table}\n`);
