// Start to the reveal of the site window, against mirrors and a site that
// answer after known delays: the real mirror names of shell/domains.js,
// served in the end-to-end harness's private network.
import { readFileSync } from 'node:fs';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { REPO, SITE_AREA, siteKind } from '../../tests/e2e/lib/harness.mjs';
import { recordFrames } from '../../tests/e2e/lib/xscreen.mjs';
import { stop } from './splash.mjs';

const run = promisify(execFile);

// The first batch of discovery: six mirrors, all up, answering their health
// probe after these delays; the first one in list order wins once all six
// have answered. The site answers both of its loads after SITE_DELAY_MS.
export const HEALTH_DELAYS_MS = [300, 150, 450, 200, 100, 250];
export const SITE_DELAY_MS = 300;
export const IMPOSED_MS = Math.max(...HEALTH_DELAYS_MS) + 2 * SITE_DELAY_MS;

// An address off the sandbox's loopback, on its link to nowhere: packets to
// it go out and nothing ever answers.
export const SILENT_ADDRESS = '169.254.77.2';

// The mirror list the program has built in.
export function mirrorNames() {
  const text = readFileSync(join(REPO, 'shell/domains.js'), 'utf8');
  return JSON.parse(text.slice(text.indexOf('['), text.lastIndexOf(']') + 1));
}

export function firstMirrors() {
  const list = mirrorNames();
  return Object.fromEntries(HEALTH_DELAYS_MS.map((delayMs, i) => [list[i], { health: 'up', delayMs }]));
}

// A visible "Lumaro" window at least as wide as the site window.
async function siteWindowShown(screen) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Lumaro$',
      'getwindowgeometry', '%@'], { env: screen.env });
    return [...stdout.matchAll(/Geometry: (\d+)x(\d+)/g)].some((m) => Number(m[1]) >= 1280);
  } catch {
    return false;  // nothing visible yet, or a window went away mid-search
  }
}

// What the site window's area showed from its first mapped frame to the
// page: the screen states other than the page, and for how long.
function blankAtReveal(changes) {
  const mapped = changes.findIndex((c) => c.kind !== 'root');
  const page = changes.findIndex((c) => c.kind === 'page');
  if (mapped < 0 || page < 0) return { blankFrames: NaN, blankMs: NaN };
  return { blankFrames: page - mapped, blankMs: changes[page].at - changes[mapped].at };
}

// The harness keeps the mirror server's records in `scenario.records`; stamp
// each on arrival, on the benchmark's clock, to place the probes and the loads.
export function stampArrivals(scenario) {
  const push = scenario.records.push.bind(scenario.records);
  scenario.records.push = (...records) => {
    for (const record of records) record.seenAt = performance.now();
    return push(...records);
  };
}

// The program's start-up steps as it logs them with G_MESSAGES_DEBUG=lumaro
// ("lumaro-INFO: 20:26:18.643: ..."), in ms from its launch.
const STEPS = {
  firstFrameMs: /first frame of `splash` on screen/,
  moduleMs: /engine module loaded/,
  contextMs: /web context made/,
  viewMs: /window `splash` made/,
  documentMs: /serving lumaro:\/\/localhost\/index\.html/,
  scriptMs: /serving lumaro:\/\/localhost\/boot\.js/,
};
function startSteps(stderr, launchedAt) {
  const day = new Date(launchedAt);
  const steps = {};
  for (const line of stderr.split('\n')) {
    const time = /lumaro-(?:INFO|DEBUG): (\d\d):(\d\d):(\d\d)\.(\d\d\d): /.exec(line);
    if (!time) continue;
    const [h, m, sec, ms] = time.slice(1).map(Number);
    const at = new Date(day.getFullYear(), day.getMonth(), day.getDate(), h, m, sec, ms).getTime() - launchedAt;
    for (const [name, pattern] of Object.entries(STEPS)) if (steps[name] === undefined && pattern.test(line)) steps[name] = at;
  }
  return steps;
}
export const STEP_NAMES = Object.keys(STEPS);

// One start of `launch()` in `scenario` (stamped), up to the reveal: the
// total, what it has beyond the servers' delays, and where that goes.
// `screen` reads the site window's area from the X server meanwhile.
export async function measureReveal(scenario, screen, launch, timeoutMs = 20000) {
  const from = scenario.records.length;
  const started = performance.now();
  const program = launch();
  let polls = 0;
  let revealed = null;
  const frames = recordFrames(screen, SITE_AREA, siteKind, (changes) => {
    const settled = revealed !== null && changes.at(-1)?.kind === 'page' && performance.now() - revealed > 300;
    return settled || performance.now() - started > timeoutMs + 2000;
  });
  try {
    while (!(await siteWindowShown(scenario.display))) {
      polls++;
      if (performance.now() - started > timeoutMs) throw new Error('the site window never showed');
      await sleep(2);
    }
    const revealMs = performance.now() - started;
    revealed = performance.now();
    const blank = blankAtReveal(await frames);
    const requests = scenario.records.slice(from).filter((e) => e.type === 'request');
    const health = requests.filter((e) => e.path === '/healthz');
    // The page's first probe: over https, which the test's certificates
    // make fail, then over http.
    const firstProbe = scenario.records.slice(from).find((e) => e.type === 'tls-refused'
      || (e.type === 'request' && e.path === '/healthz'));
    const site = requests.filter((e) => e.path === '/tvz10/');
    if (health.length < HEALTH_DELAYS_MS.length || site.length < 2) {
      throw new Error(`expected six probes and two site loads, saw ${health.length} and ${site.length}`);
    }
    // When the slowest answer of the first batch left its server.
    const delays = firstMirrors();
    const batchEnd = Math.max(...health.filter((e) => delays[e.host])
      .map((e) => e.seenAt + delays[e.host].delayMs));
    return {
      revealMs,
      overheadMs: revealMs - IMPOSED_MS,
      // Engine start, splash page and its playback check, the https attempt,
      // up to the first probe over http.
      toFirstProbeMs: firstProbe.seenAt - started,
      toFirstHttpProbeMs: health[0].seenAt - started,
      ...startSteps(program.stderr, program.started),
      // The probes' own spread: the batch's end beyond its slowest delay.
      batchMs: batchEnd - health[0].seenAt - Math.max(...HEALTH_DELAYS_MS),
      // The page's decision, open_site, the site window and its web process,
      // up to the site's first request.
      handOffMs: site[0].seenAt - batchEnd,
      // The first load beyond its server delay, up to the reload's request.
      reloadMs: site[1].seenAt - site[0].seenAt - SITE_DELAY_MS,
      // The second load beyond its server delay, up to the window on screen.
      revealAfterLoadMs: revealMs - (site[1].seenAt - started) - SITE_DELAY_MS,
      pollMs: revealMs / (polls + 1),
      ...blank,
    };
  } finally {
    await stop(program);
  }
}
