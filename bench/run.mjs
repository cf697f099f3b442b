// Lumaro's splash against a browser app window showing the same page, and
// Lumaro's start to the reveal of the site window. Needs root (the
// end-to-end harness's private network) and the Debian packages named in
// README.md. Usage: node bench/run.mjs [--runs N]; LUMARO_BUILD_DIR picks the build.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { BUILD, LUMARO, REPO, startScenario } from '../tests/e2e/lib/harness.mjs';
import { openScreen } from './lib/xscreen.mjs';
import { MiB } from './lib/procs.mjs';
import { BOX, measureSplash } from './lib/splash.mjs';
import {
  HEALTH_DELAYS_MS, IMPOSED_MS, SILENT_ADDRESS, SITE_DELAY_MS, firstMirrors, measureReveal, mirrorNames,
  stampArrivals,
}
  from './lib/reveal.mjs';

const { values: options } = parseArgs({ options: { runs: { type: 'string', default: '7' } } });
const RUNS = Number(options.runs);
const PLUGIN = join(BUILD, 'lib/lumaro/lumaro-webkit.so');
const CHROMIUM_BINARY = '/usr/lib/chromium/chromium';
const work = mkdtempSync(join(tmpdir(), 'lumaro-bench-'));

// The splash document as the bundle serves it, minus the per-document nonce.
function splashPage() {
  const dir = join(work, 'page');
  mkdirSync(dir);
  for (const name of ['logo.svg', 'domains.js', 'boot.js']) {
    writeFileSync(join(dir, name), readFileSync(join(REPO, 'shell', name)));
  }
  const html = readFileSync(join(REPO, 'shell/index.html'), 'utf8').replace(' nonce="__STYLE_NONCE__"', '');
  writeFileSync(join(dir, 'index.html'), html);
  return `file://${dir}/index.html`;
}

// A fresh home and profile for every start; GStreamer's registry is kept, as
// on any machine after the program's first start.
let starts = 0;
function freshHome() {
  const home = join(work, `home-${starts++}`);
  mkdirSync(home);
  return { HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'), GST_REGISTRY_1_0: join(work, 'gstreamer-registry.bin') };
}

function launchers(scenario, url) {
  return {
    lumaro: () => scenario.launch(LUMARO, { env: freshHome() }),
    peer: () => {
      const env = freshHome();
      return scenario.launch('chromium', {
        env,
        args: [`--app=${url}`, `--user-data-dir=${join(env.HOME, 'chromium')}`, '--no-first-run',
          '--disable-background-networking', '--disable-component-update', '--disable-sync',
          '--disable-quic', ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
          `--window-size=${BOX.width},${BOX.height}`, `--window-position=${BOX.x},${BOX.y}`],
      });
    },
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const column = (runs, key) => median(runs.map((r) => r[key]));
const tenths = (value) => value.toFixed(1);

async function splashPhase() {
  // No mirror answers: every name leads to an address where nothing replies,
  // so each probe runs into its time limit and the spinner turns for minutes.
  const silent = Object.fromEntries(mirrorNames().map((name) => [name, SILENT_ADDRESS]));
  const scenario = await startScenario({ extraHosts: silent });
  const screen = await openScreen(scenario.display.display);
  const start = launchers(scenario, splashPage());
  const runs = { lumaro: [], peer: [] };
  try {
    await measureSplash(screen, start.lumaro);  // warm-up: file cache, GStreamer registry
    await measureSplash(screen, start.peer);
    for (let i = 0; i < RUNS; i++) {
      for (const who of i % 2 ? ['peer', 'lumaro'] : ['lumaro', 'peer']) {
        const result = await measureSplash(screen, start[who]);
        runs[who].push(result);
        console.error(`splash ${who} ${i + 1}/${RUNS}: paint ${result.firstPaintMs.toFixed(0)} ms,`
          + ` PSS ${(result.pssKiB / MiB).toFixed(0)} MiB, CPU ${(result.cpu * 100).toFixed(1)} %`);
      }
    }
  } finally {
    screen.close();
    await scenario.close();
  }
  return runs;
}

async function revealPhase() {
  const scenario = await startScenario({ mirrors: firstMirrors(), site: { delayMs: SITE_DELAY_MS } });
  stampArrivals(scenario);
  const launch = () => scenario.launch(LUMARO, { env: { GST_REGISTRY_1_0: join(work, 'gstreamer-registry.bin') } });
  const runs = [];
  try {
    await measureReveal(scenario, launch);  // warm-up: a returning user's profile
    for (let i = 0; i < RUNS; i++) {
      const result = await measureReveal(scenario, launch);
      runs.push(result);
      console.error(`reveal ${i + 1}/${RUNS}: ${result.revealMs.toFixed(0)} ms,`
        + ` overhead ${result.overheadMs.toFixed(0)} ms`);
    }
  } finally {
    await scenario.close();
  }
  return runs;
}

function stripped(file) {
  const copy = join(work, 'stripped');
  execFileSync('strip', ['-o', copy, file]);
  return statSync(copy).size;
}

function version(command) {
  try { return execFileSync('sh', ['-c', command]).toString().trim(); } catch { return 'unknown'; }
}

function table(splash, reveal) {
  const ratio = (key) => column(splash.lumaro, key) / column(splash.peer, key);
  const lines = [];
  const paint = ratio('firstPaintMs');
  const pss = ratio('pssKiB');
  const cpu = ratio('cpu');
  const fixed = (value, digits = 0) => value.toFixed(digits);
  const ms = (runs, key) => `${fixed(column(runs, key))} ms`;
  lines.push('| Measure (median) | Lumaro | Peer | Lumaro / peer | Goal |',
    '|---|---|---|---|---|');
  const add = (what, l, p, r, goal) => lines.push(`| ${what} | ${l} | ${p} | ${r} | ${goal} |`);
  const verdict = (ok) => (ok ? 'met' : 'missed');
  add('Start to the logo\'s first paint', ms(splash.lumaro, 'firstPaintMs'), ms(splash.peer, 'firstPaintMs'),
    fixed(paint, 2), `≤ 0.80: ${verdict(paint <= 0.8)}`);
  add('PSS of the process tree, 3 s after first paint',
    `${fixed(column(splash.lumaro, 'pssKiB') / MiB)} MiB`, `${fixed(column(splash.peer, 'pssKiB') / MiB)} MiB`,
    fixed(pss, 2), `≤ 0.60: ${verdict(pss <= 0.6)}`);
  add('CPU of the tree while the spinner turns (10 s)', `${fixed(column(splash.lumaro, 'cpu') * 100, 1)} %`,
    `${fixed(column(splash.peer, 'cpu') * 100, 1)} %`, fixed(cpu, 2), `≤ 1.00: ${verdict(cpu <= 1)}`);
  add('Host process RSS, 3 s after first paint', `${fixed(column(splash.lumaro, 'hostRssKiB') / MiB)} MiB`,
    `${fixed(column(splash.peer, 'hostRssKiB') / MiB)} MiB`, fixed(ratio('hostRssKiB'), 2), '–');
  const ours = statSync(LUMARO).size + statSync(PLUGIN).size;
  const oursStripped = stripped(LUMARO) + stripped(PLUGIN);
  const theirs = statSync(CHROMIUM_BINARY).size;
  add('Binary size (bin/lumaro + lumaro-webkit.so; peer: its main binary), stripped',
    `${fixed(oursStripped / 1024)} KiB (${fixed(ours / 1024)} KiB as built)`, `${fixed(theirs / 1024)} KiB`,
    fixed(oursStripped / theirs, 4), '–');
  const overhead = column(reveal, 'overheadMs');
  add('Start to the site window\'s reveal', ms(reveal, 'revealMs'), '–', '–', '–');
  add(`… beyond the servers' delays (${IMPOSED_MS} ms)`, `${fixed(overhead)} ms`, '–', '–',
    `≤ 50 ms: ${verdict(overhead <= 50)}`);
  add('… of which: start to the first probe', ms(reveal, 'toFirstProbeMs'), '–', '–', '–');
  add('… of which: the first batch beyond its slowest delay', ms(reveal, 'batchMs'), '–', '–', '–');
  add('… of which: hand-off, site window and its web process, to the site\'s first request',
    ms(reveal, 'handOffMs'), '–', '–', '–');
  add('… of which: first site load beyond its delay, to the reload', ms(reveal, 'reloadMs'), '–', '–', '–');
  add('… of which: second load beyond its delay, to the window shown', ms(reveal, 'revealAfterLoadMs'),
    '–', '–', '–');
  return lines.join('\n');
}

const splash = await splashPhase();
const reveal = await revealPhase();
const now = new Date();
const report = [
  `# Splash benchmark, ${now.toISOString()}`,
  '',
  `${RUNS} starts each, alternating, under Xvfb ${BOX.width}×${BOX.height} windows with openbox; medians.`,
  `Lumaro ${version(`git -C ${REPO} rev-parse --short HEAD`)} (${BUILD}), WebKitGTK ${
    version("dpkg-query -W -f '${Version}' libwebkit2gtk-4.1-0")}; peer ${version('chromium --version 2>/dev/null')}`
    + ' in app mode.',
  '',
  table(splash, reveal),
  '',
  `First-paint polling: one X GetImage of the window area every ${
    tenths(median([...splash.lumaro, ...splash.peer].map((r) => r.pollMs)))} ms (median).`
    + ` Reveal polling: one xdotool search every ${tenths(column(reveal, 'pollMs'))} ms.`,
  `Reveal scenario: the first six mirrors of shell/domains.js up, health answers after ${
    HEALTH_DELAYS_MS.join(', ')} ms, the site after ${SITE_DELAY_MS} ms per load; a returning user's profile.`,
  '',
  'Every start:',
  '',
  '| Program | First paint (ms) | PSS (MiB) | CPU (%) | Host RSS (MiB) |',
  '|---|---|---|---|---|',
  ...['lumaro', 'peer'].flatMap((who) => splash[who].map((r) => `| ${who} | ${r.firstPaintMs.toFixed(0)} | ${
    (r.pssKiB / MiB).toFixed(0)} | ${(r.cpu * 100).toFixed(1)} | ${(r.hostRssKiB / MiB).toFixed(0)} |`)),
  '',
  '| Reveal (ms) | Beyond delays | To first probe | Batch | Hand-off | Reload | After second load |',
  '|---|---|---|---|---|---|---|',
  ...reveal.map((r) => `| ${[r.revealMs, r.overheadMs, r.toFirstProbeMs, r.batchMs, r.handOffMs, r.reloadMs,
    r.revealAfterLoadMs].map((v) => v.toFixed(0)).join(' | ')} |`),
  '',
].join('\n');

console.log(report);
const results = join(REPO, 'bench/results');
mkdirSync(results, { recursive: true });
const file = join(results, `${now.toISOString().slice(0, 19).replace(/[:T]/g, '-')}.md`);
writeFileSync(file, report);
console.error(`written to ${file}`);
rmSync(work, { recursive: true, force: true });
