// Lumaro's splash against a browser app window showing the same page,
// Lumaro's start to the reveal of the site window, and playback of a live
// stream against the browser's app window. Needs root (the end-to-end
// harness's private network) and the Debian packages named in bench/README.md.
// Usage: node bench/run.mjs [--runs N] [--playback-runs N] [--only splash,reveal,playback]
// [--sound pipewire|pulseaudio|none] (the sound server during playback);
// LUMARO_BUILD_DIR picks the build; LUMARO_BENCH_ENV (JSON) adds to Lumaro's
// environment, for experiments.
import { execFileSync } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { BUILD, LUMARO, REPO, outputPath, startScenario } from '../tests/e2e/lib/harness.mjs';
import { SCREEN } from '../tests/e2e/lib/display.mjs';
import { openScreen } from '../tests/e2e/lib/xscreen.mjs';
import { MiB } from './lib/procs.mjs';
import { BOX, measureSplash, splashPage } from './lib/splash.mjs';
import {
  HEALTH_DELAYS_MS, IMPOSED_MS, SILENT_ADDRESS, SITE_DELAY_MS, STEP_NAMES, firstMirrors, measureReveal, mirrorNames,
  stampArrivals,
}
  from './lib/reveal.mjs';
import { STREAMS, makeStream } from './lib/media.mjs';
import {
  SCREEN_SECONDS, STEADY_SECONDS, WARM_UP_SECONDS, WINDOW, measurePlayback, pageViewport, playerSite,
} from './lib/playback.mjs';

const COURSES = ['splash', 'reveal', 'playback'];
const { values: options } = parseArgs({ options: {
  runs: { type: 'string', default: '7' },
  'playback-runs': { type: 'string', default: '3' },
  only: { type: 'string', default: COURSES.join(',') },
  sound: { type: 'string', default: 'none' },
} });
const RUNS = Number(options.runs);
const FIRST_STARTS = 3;
const PLAYBACK_RUNS = Number(options['playback-runs']);
const only = options.only.split(',');
for (const course of only) if (!COURSES.includes(course)) throw new Error(`no course named ${course}`);
// ffmpeg's test streams, kept across runs.
const MEDIA_CACHE = process.env.LUMARO_BENCH_MEDIA ?? '/var/tmp/lumaro-bench-media';
const PLUGIN = join(BUILD, 'lib/lumaro/lumaro-webkit.so');
const CHROMIUM_BINARY = '/usr/lib/chromium/chromium';
const EXTRA_ENV = JSON.parse(process.env.LUMARO_BENCH_ENV ?? '{}');
const work = mkdtempSync(join(tmpdir(), 'lumaro-bench-'));
chmodSync(work, 0o755);  // the peer runs as nobody
const NOBODY = 65534;

// The machine is shared: its load average where each course starts and ends.
const loads = [];
const noteLoad = (where) => loads.push(`${where}: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);


// A fresh home and profile for every start. GStreamer's registry is kept,
// as on any machine after the program's first start: Lumaro's web processes
// keep it in the XDG cache folder (their sandbox sees no other), so each new
// home gets a copy of the one that the first start made. A first start on a
// fresh machine has none, and GStreamer fills it by scanning every plugin.
const REGISTRY = 'gstreamer-1.0/registry.x86_64.bin';
let registrySeed = null;
let starts = 0;
function freshHome({ lumaro = false, freshRegistry = false } = {}) {
  const home = join(work, `home-${starts++}`);
  mkdirSync(home);
  const cache = join(home, 'cache');
  if (lumaro && !freshRegistry) {
    if (registrySeed && existsSync(registrySeed)) {
      mkdirSync(join(cache, 'gstreamer-1.0'), { recursive: true });
      copyFileSync(registrySeed, join(cache, REGISTRY));
    } else {
      registrySeed = join(cache, REGISTRY);
    }
  }
  return { HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: cache, XDG_CONFIG_HOME: join(home, 'config') };
}

// Lumaro, and the peer showing `url` in an app window at `box`. The peer runs
// as the ordinary user nobody, as the tests run an unprivileged program: as
// root Chromium needs --no-sandbox, whose warning bar takes 40 px of the page.
// `outer` is the peer's window size, which Chromium takes with its own title
// bar in it (see calibratedPeerSize).
export const PEER_FLAGS = ['--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-quic'];
function launchers(scenario, url, box, outer = box) {
  return {
    lumaro: () => scenario.launch(LUMARO, { env: { ...freshHome({ lumaro: true }), ...EXTRA_ENV } }),
    firstStart: () => scenario.launch(LUMARO, { env: { ...freshHome({ lumaro: true, freshRegistry: true }),
      ...EXTRA_ENV } }),
    peer: () => {
      const env = freshHome();
      execFileSync('chown', ['-R', `${NOBODY}:${NOBODY}`, env.HOME]);
      return scenario.launch('chromium', {
        env,
        asNobody: true,
        args: [`--app=${url}`, `--user-data-dir=${join(env.HOME, 'chromium')}`, ...PEER_FLAGS,
          `--window-size=${outer.width},${outer.height}`, `--window-position=${box.x},${box.y}`],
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
  const start = launchers(scenario, splashPage(work), BOX);
  const runs = { lumaro: [], peer: [], firstStart: [] };
  noteLoad('splash, start');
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
    for (let i = 0; i < FIRST_STARTS; i++) {
      const result = await measureSplash(screen, start.firstStart, { paintOnly: true });
      runs.firstStart.push(result);
      console.error(`splash, first start ${i + 1}/${FIRST_STARTS}: paint ${result.firstPaintMs.toFixed(0)} ms`);
    }
  } finally {
    screen.close();
    await scenario.close();
  }
  noteLoad('splash, end');
  return runs;
}

async function revealPhase() {
  const scenario = await startScenario({ mirrors: firstMirrors(), site: { delayMs: SITE_DELAY_MS } });
  stampArrivals(scenario);
  const screen = await openScreen(scenario.display.display);
  // The scenario's cache folder persists across its starts, GStreamer's
  // registry with it.
  const launch = () => scenario.launch(LUMARO, { env: { G_MESSAGES_DEBUG: 'lumaro', ...EXTRA_ENV } });
  const runs = [];
  noteLoad('reveal, start');
  try {
    await measureReveal(scenario, screen, launch);  // warm-up: a returning user's profile
    for (let i = 0; i < RUNS; i++) {
      const result = await measureReveal(scenario, screen, launch);
      runs.push(result);
      console.error(`reveal ${i + 1}/${RUNS}: ${result.revealMs.toFixed(0)} ms,`
        + ` overhead ${result.overheadMs.toFixed(0)} ms, ${result.blankFrames} blank states`
        + ` for ${result.blankMs.toFixed(0)} ms`);
    }
  } finally {
    screen.close();
    await scenario.close();
    noteLoad('reveal, end');
  }
  return runs;
}

let peerWindow = null;
async function playbackPhase() {
  const mirror = mirrorNames()[0];
  const url = `http://${mirror}/tvz10/`;
  // The site window where Lumaro centres it; the peer is placed there.
  const box = { x: (SCREEN.width - WINDOW.width) / 2, y: (SCREEN.height - WINDOW.height) / 2, ...WINDOW };
  const results = {};
  for (const stream of STREAMS) {
    const site = playerSite(work, makeStream(MEDIA_CACHE, stream), stream.name);
    // The first mirror of the list is up and serves the player: the splash
    // finds it and hands off to it, as on a user's machine.
    const scenario = await startScenario({ mirrors: { [mirror]: { health: 'up' } }, site: { files: site },
      sound: options.sound });
    stampArrivals(scenario);
    const screen = await openScreen(scenario.display.display);
    // Chromium's --window-size is the size of its window, title bar
    // included: the peer's window is made larger by what that takes, so that
    // its page has Lumaro's 1280 × 800.
    const [width, height] = await pageViewport(scenario, launchers(scenario, url, box).peer);
    const outer = { width: 2 * WINDOW.width - width, height: 2 * WINDOW.height - height };
    peerWindow = outer;
    const start = launchers(scenario, url, box, outer);
    const runs = { lumaro: [], peer: [] };
    noteLoad(`playback ${stream.name}, start`);
    try {
      for (let i = 0; i < PLAYBACK_RUNS; i++) {
        for (const who of i % 2 ? ['peer', 'lumaro'] : ['lumaro', 'peer']) {
          const shots = [0, 1].map((n) => outputPath(`playback-${stream.name}-${who}-${i + 1}-${n}.png`));
          const result = await measurePlayback(scenario, screen, start[who],
            { title: who === 'lumaro' ? 'Lumaro' : 'Player', shots });
          runs[who].push(result);
          console.error(`playback ${stream.name} ${who} ${i + 1}/${PLAYBACK_RUNS}: CPU ${
            (result.cpu.total * 100).toFixed(1)} %, PSS ${(result.pssKiB / MiB).toFixed(0)} MiB, ${
            result.frameRate.toFixed(1)} frames/s, ${result.dropped} dropped, ${
            result.callbackRate.toFixed(1)} callbacks/s, ${result.screenRate.toFixed(1)} frames/s on screen (${
            result.readingRate.toFixed(0)} readings/s), ${(result.changed * 100).toFixed(1)} % changed, viewport ${
            result.viewport.join('×')}, video element ${result.element.join('×')}`);
        }
      }
    } finally {
      screen.close();
      await scenario.close();
    }
    noteLoad(`playback ${stream.name}, end`);
    results[stream.name] = runs;
  }
  return results;
}

function stripped(file) {
  const copy = join(work, 'stripped');
  execFileSync('strip', ['-o', copy, file]);
  return statSync(copy).size;
}

function version(command) {
  try { return execFileSync('sh', ['-c', command]).toString().trim(); } catch { return 'unknown'; }
}

const fixed = (value, digits = 0) => value.toFixed(digits);
const verdict = (ok) => (ok ? 'met' : 'missed');
const percent = (share) => `${fixed(share * 100, 1)} %`;

function splashRows(splash, add) {
  const ratio = (key) => column(splash.lumaro, key) / column(splash.peer, key);
  const paint = ratio('firstPaintMs');
  const pss = ratio('pssKiB');
  const cpu = ratio('cpu');
  const ms = (runs, key) => `${fixed(column(runs, key))} ms`;
  add('Start to the logo\'s first paint', ms(splash.lumaro, 'firstPaintMs'), ms(splash.peer, 'firstPaintMs'),
    fixed(paint, 2), `≤ 0.30: ${verdict(paint <= 0.3)}`);
  add(`… on a first start (a new GStreamer registry; ${FIRST_STARTS} starts)`, ms(splash.firstStart, 'firstPaintMs'),
    '–', '–', '–');
  add('PSS of the process tree, 3 s after first paint',
    `${fixed(column(splash.lumaro, 'pssKiB') / MiB)} MiB`, `${fixed(column(splash.peer, 'pssKiB') / MiB)} MiB`,
    fixed(pss, 2), `≤ 0.60: ${verdict(pss <= 0.6)}`);
  add('CPU of the tree while the spinner turns (10 s)', percent(column(splash.lumaro, 'cpu')),
    percent(column(splash.peer, 'cpu')), fixed(cpu, 2), `≤ 1.00: ${verdict(cpu <= 1)}`);
  add('Host process RSS, 3 s after first paint', `${fixed(column(splash.lumaro, 'hostRssKiB') / MiB)} MiB`,
    `${fixed(column(splash.peer, 'hostRssKiB') / MiB)} MiB`, fixed(ratio('hostRssKiB'), 2), '–');
  const ours = statSync(LUMARO).size + statSync(PLUGIN).size;
  const oursStripped = stripped(LUMARO) + stripped(PLUGIN);
  const theirs = statSync(CHROMIUM_BINARY).size;
  add('Binary size (bin/lumaro + lumaro-webkit.so; peer: its main binary), stripped',
    `${fixed(oursStripped / 1024)} KiB (${fixed(ours / 1024)} KiB as built)`, `${fixed(theirs / 1024)} KiB`,
    fixed(oursStripped / theirs, 4), '–');
}

function revealRows(reveal, add) {
  const ms = (key) => `${fixed(column(reveal, key))} ms`;
  const overhead = column(reveal, 'overheadMs');
  add('Start to the site window\'s reveal', ms('revealMs'), '–', '–', '–');
  add(`… beyond the servers' delays (${IMPOSED_MS} ms)`, `${fixed(overhead)} ms`, '–', '–',
    `≤ 300 ms: ${verdict(overhead <= 300)}`);
  const blankFrames = column(reveal, 'blankFrames');
  add('Site window: screen states other than the page, from its first mapped frame to the page',
    fixed(blankFrames), '–', '–', `none: ${verdict(blankFrames === 0)}`);
  add('… for how long', ms('blankMs'), '–', '–', '–');
  add('… of which: start to the first probe (https)', ms('toFirstProbeMs'), '–', '–', '–');
  const steps = [['firstFrameMs', 'the splash\'s first frame on screen'], ['moduleMs', 'the engine module loaded'],
    ['contextMs', 'the web context made'], ['viewMs', 'the splash\'s view made, its page loading'],
    ['documentMs', 'the web process asks for the splash document'], ['scriptMs', '… and for boot.js']];
  for (const [key, what] of steps) add(`… … start to ${what}`, ms(key), '–', '–', '–');
  add('… … start to the first probe over http (after the https one failed)', ms('toFirstHttpProbeMs'), '–', '–', '–');
  add('… of which: the first batch beyond its slowest delay', ms('batchMs'), '–', '–', '–');
  add('… of which: hand-off, site window and its web process, to the site\'s first request',
    ms('handOffMs'), '–', '–', '–');
  add('… of which: first site load beyond its delay, to the reload', ms('reloadMs'), '–', '–', '–');
  add('… of which: second load beyond its delay, to the window shown', ms('revealAfterLoadMs'),
    '–', '–', '–');
}

// The median over runs of one figure of each run's CPU summary.
const cpuColumn = (runs, pick) => median(runs.map((r) => pick(r.cpu) ?? 0));
const PLAYBACK_ROLES = ['UI', 'web', 'GPU', 'network', 'other', 'X server'];

function playbackRows(playback, add) {
  for (const [name, { lumaro, peer }] of Object.entries(playback)) {
    const cpu = [cpuColumn(lumaro, (c) => c.total), cpuColumn(peer, (c) => c.total)];
    add(`${name}: CPU of the process tree, ${STEADY_SECONDS} s of steady playback`, percent(cpu[0]),
      percent(cpu[1]), fixed(cpu[0] / cpu[1], 2), `≤ 1.50: ${verdict(cpu[0] <= 1.5 * cpu[1])}`);
    for (const group of PLAYBACK_ROLES) {
      const shares = [cpuColumn(lumaro, (c) => c.byRole[group]), cpuColumn(peer, (c) => c.byRole[group])];
      if (!shares[0] && !shares[1]) continue;
      add(`… ${group}${group === 'X server' ? ' (not in the tree)' : ''}`, percent(shares[0]), percent(shares[1]),
        shares[1] ? fixed(shares[0] / shares[1], 2) : '–', '–');
    }
    const pss = [column(lumaro, 'pssKiB'), column(peer, 'pssKiB')];
    add(`${name}: PSS of the process tree`, `${fixed(pss[0] / MiB)} MiB`, `${fixed(pss[1] / MiB)} MiB`,
      fixed(pss[0] / pss[1], 2), `≤ 1.00: ${verdict(pss[0] <= pss[1])}`);
    const dropped = [column(lumaro, 'dropped'), column(peer, 'dropped')];
    add(`${name}: dropped frames in ${STEADY_SECONDS} s`, fixed(dropped[0]), fixed(dropped[1]), '–',
      `≤ peer: ${verdict(dropped[0] <= dropped[1])}`);
    const decoded = [column(lumaro, 'frameRate'), column(peer, 'frameRate')];
    add(`${name}: frames decoded per second`, fixed(decoded[0], 1), fixed(decoded[1], 1), '–', '–');
    const callbacks = [column(lumaro, 'callbackRate'), column(peer, 'callbackRate')];
    add(`${name}: requestVideoFrameCallback per second`, fixed(callbacks[0], 1), fixed(callbacks[1], 1),
      fixed(callbacks[0] / callbacks[1], 2), `the frame rate: ${verdict(callbacks[0] >= 0.95 * decoded[0])}`);
    const presented = [column(lumaro, 'presentedRate'), column(peer, 'presentedRate')];
    add(`${name}: frames presented per second (decoded less dropped)`, fixed(presented[0], 1), fixed(presented[1], 1),
      fixed(presented[0] / presented[1], 2), '–');
    const shown = [column(lumaro, 'screenRate'), column(peer, 'screenRate')];
    const readings = [column(lumaro, 'readingRate'), column(peer, 'readingRate')];
    add(`${name}: different frames on screen per second (${SCREEN_SECONDS} s; X readings/s: ${fixed(readings[0])}, ${
      fixed(readings[1])})`, fixed(shown[0], 1), fixed(shown[1], 1), fixed(shown[0] / shown[1], 2),
    `30 frames/s: ${verdict(shown[0] >= 29)}`);
    const changed = [column(lumaro, 'changed'), column(peer, 'changed')];
    add(`${name}: window pixels changed between two screenshots 1 s apart`, percent(changed[0]),
      percent(changed[1]), '–', `> 0: ${verdict(changed[0] > 0)}`);
  }
}

// Each program's busiest thread groups, medians over the runs.
function threadRows(playback) {
  const lines = [];
  for (const [name, runs] of Object.entries(playback)) {
    for (const who of ['lumaro', 'peer']) {
      const names = new Set(runs[who].flatMap((r) => r.cpu.threads.map((t) => t.name)));
      const groups = [...names].map((group) => ({ group,
        share: cpuColumn(runs[who], (c) => c.threads.find((t) => t.name === group)?.share) }))
        .sort((a, b) => b.share - a.share).slice(0, 8);
      lines.push(`| ${name} | ${who} | ${groups.map((g) => `${g.group} ${percent(g.share)}`).join(', ')} |`);
    }
  }
  return lines;
}

const splash = only.includes('splash') ? await splashPhase() : null;
const reveal = only.includes('reveal') ? await revealPhase() : null;
const playback = only.includes('playback') ? await playbackPhase() : null;

const rows = ['| Measure (median) | Lumaro | Peer | Lumaro / peer | Goal |', '|---|---|---|---|---|'];
const add = (what, l, p, r, goal) => rows.push(`| ${what} | ${l} | ${p} | ${r} | ${goal} |`);
if (splash) splashRows(splash, add);
if (reveal) revealRows(reveal, add);
if (playback) playbackRows(playback, add);

const now = new Date();
const report = [
  `# Benchmark (${only.join(', ')}), ${now.toISOString()}`,
  '',
  `Lumaro ${version(`git -C ${REPO} rev-parse --short HEAD`)} (${BUILD}), WebKitGTK ${
    version("dpkg-query -W -f '${Version}' libwebkit2gtk-4.1-0")}; peer ${version('chromium --version 2>/dev/null')}`
    + ` in app mode as the user nobody (no --no-sandbox, so no warning bar), flags ${PEER_FLAGS.join(' ')};`
    + ' Xvfb with openbox.',
  '',
  `Load average (1, 5, 15 min) of the shared machine (16 cores): ${loads.join('; ')}.`,
  '',
  ...rows,
  '',
];
if (splash) {
  report.push(`Splash: ${RUNS} starts each, alternating, ${BOX.width}×${BOX.height} windows. First-paint polling: one X`
    + ` GetImage of the window area every ${tenths(median([...splash.lumaro, ...splash.peer].map((r) => r.pollMs)))}`
    + ' ms (median).', '',
  '| Program | First paint (ms) | PSS (MiB) | CPU (%) | Host RSS (MiB) |',
  '|---|---|---|---|---|',
  ...['lumaro', 'peer'].flatMap((who) => splash[who].map((r) => `| ${who} | ${r.firstPaintMs.toFixed(0)} | ${
    (r.pssKiB / MiB).toFixed(0)} | ${(r.cpu * 100).toFixed(1)} | ${(r.hostRssKiB / MiB).toFixed(0)} |`)),
  '', `First starts (first paint, ms): ${splash.firstStart.map((r) => r.firstPaintMs.toFixed(0)).join(', ')}.`,
  '');
}
if (reveal) {
  report.push(`Reveal: ${RUNS} starts; the first six mirrors of shell/domains.js up, health answers after ${
    HEALTH_DELAYS_MS.join(', ')} ms, the site after ${SITE_DELAY_MS} ms per load; a returning user's profile.`
    + ` Polling: one xdotool search every ${tenths(column(reveal, 'pollMs'))} ms.`, '',
  '| Reveal (ms) | Beyond delays | To first probe | Batch | Hand-off | Reload | After second load | Blank states | Blank (ms) |',
  '|---|---|---|---|---|---|---|---|---|',
  ...reveal.map((r) => `| ${[r.revealMs, r.overheadMs, r.toFirstProbeMs, r.batchMs, r.handOffMs, r.reloadMs,
    r.revealAfterLoadMs, r.blankFrames, r.blankMs].map((v) => v.toFixed(0)).join(' | ')} |`),
  '',
  `Start-up steps, ms from the launch (the program's own log): ${STEP_NAMES.join(', ')}, first probe, first http probe.`,
  '',
  ...reveal.map((r) => `- ${[...STEP_NAMES.map((k) => r[k]), r.toFirstProbeMs, r.toFirstHttpProbeMs]
    .map((v) => (v === undefined ? '–' : v.toFixed(0))).join(', ')}`),
  '');
}
if (playback) {
  report.push(`Playback: ${PLAYBACK_RUNS} starts of each program per stream, alternating. Lumaro from its start`
    + ' through the splash\'s discovery to the reveal of the site window; the peer opens the same address in an'
    + ` app window made ${peerWindow ? `${peerWindow.width}×${peerWindow.height}` : '?'} so that its page is`
    + ` ${WINDOW.width}×${WINDOW.height} as in Lumaro (viewports and video elements as the pages reported them:`
    + ` ${Object.entries(playback).map(([name, runs]) => `${name} Lumaro ${runs.lumaro[0]?.viewport.join('×')}`
      + ` / ${runs.lumaro[0]?.element.join('×')}, peer ${runs.peer[0]?.viewport.join('×')}`
      + ` / ${runs.peer[0]?.element.join('×')}`).join('; ')}). The stream (H.264 High + AAC-LC, 2 s fMP4 segments, made by`
    + ' ffmpeg from its test pattern) is appended through Media Source Extensions as a live feed publishes it;'
    + ` muted; sound server: ${options.sound}${Object.keys(EXTRA_ENV).length ? `; Lumaro's added environment: ${JSON.stringify(EXTRA_ENV)}` : ''}. ${WARM_UP_SECONDS} s of warm-up once playing, then ${STEADY_SECONDS} s measured: CPU from`
    + ' /proc/PID/task/*/stat by process role and thread name, the X server\'s own; PSS after it.', '',
  '| Stream | Program | Busiest thread groups (share of one core) |',
  '|---|---|---|',
  ...threadRows(playback),
  '');
}

const text = report.join('\n');
console.log(text);
const results = join(REPO, 'bench/results');
mkdirSync(results, { recursive: true });
const file = join(results, `${now.toISOString().slice(0, 19).replace(/[:T]/g, '-')}.md`);
writeFileSync(file, text);
console.error(`written to ${file}`);
rmSync(work, { recursive: true, force: true });
