// One program playing the benchmark's live stream in a 1280 × 800 window:
// from its start to steady playback, then what 30 s of it cost (CPU per
// process role and per thread, the X server's CPU, PSS) and what the page
// saw (frames decoded and dropped, frame callbacks), and two screenshots of
// the window 1 s apart to show that frames reach the screen, and how many
// different frames the screen showed per second.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { REPO } from '../../tests/e2e/lib/harness.mjs';
import { findWindows, geometry } from '../../tests/e2e/lib/display.mjs';
import { TICKS_PER_SECOND, processTicks, threadShares, threadTicks, treePss, xServerPid } from './procs.mjs';
import { stop } from './splash.mjs';

export const WINDOW = { width: 1280, height: 800 };
export const WARM_UP_SECONDS = 5;
export const STEADY_SECONDS = 30;
export const SCREEN_SECONDS = 5;

// The site folder served at /tvz10/: the player page and the stream.
export function playerSite(work, streamDir, name) {
  const dir = join(work, `site-${name}`);
  mkdirSync(dir, { recursive: true });
  for (const file of ['index.html', 'player.js']) copyFileSync(join(REPO, 'bench/player', file), join(dir, file));
  symlinkSync(streamDir, join(dir, 'stream'));
  return dir;
}

// What a process of either program does, from its command name and line.
export function role({ process, cmdline }) {
  if (process === 'lumaro') return 'UI';
  if (process.startsWith('WebKitWebProces')) return 'web';
  if (process.startsWith('WebKitNetworkPr')) return 'network';
  if (/--type=renderer/.test(cmdline)) return 'web';
  if (/--type=gpu-process/.test(cmdline)) return 'GPU';
  if (/--utility-sub-type=network\./.test(cmdline)) return 'network';
  if (/--type=/.test(cmdline)) return 'other';
  if (/chromium/.test(process)) return 'UI';
  return 'other';
}

// Threads of one name pattern together: "llvmpipe-3" and "llvmpipe-12" are
// one group, named "llvmpipe-#".
const threadGroup = (name) => name.replace(/[-:_ ]?\d+$/, '-#');

function summarise(shares) {
  const byRole = {};
  const byThread = new Map();
  for (const t of shares) {
    const where = role(t);
    byRole[where] = (byRole[where] ?? 0) + t.share;
    const key = `${where}: ${threadGroup(t.thread)}`;
    byThread.set(key, (byThread.get(key) ?? 0) + t.share);
  }
  const total = shares.reduce((sum, t) => sum + t.share, 0);
  const threads = [...byThread].sort((a, b) => b[1] - a[1]).map(([name, share]) => ({ name, share }));
  return { total, byRole, threads };
}

// The program's one visible window at least as large as WINDOW's width.
async function playerWindow(display, title, timeoutMs) {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    for (const id of findWindows(display, title)) {
      const box = geometry(display, id);
      if (box?.mapped && box.width >= WINDOW.width - 40) return { id, box };
    }
    if (performance.now() > deadline) throw new Error(`no ${title} window showed`);
    await sleep(50);
  }
}

// Two captures of the window's inner area, `apart` ms apart, saved as PNG:
// the share of pixels that changed.
async function twoShots(screen, box, files) {
  const area = { x: box.x, y: box.y, width: box.width, height: box.height };
  const first = Buffer.from(await screen.pixels(area));
  await sleep(1000);
  const second = Buffer.from(await screen.pixels(area));
  let changed = 0;
  for (let i = 0; i < first.length; i += 4) {
    if (first.readUInt32LE(i) !== second.readUInt32LE(i)) changed++;
  }
  for (const [data, file] of [[first, files[0]], [second, files[1]]]) {
    execFileSync('convert', ['-size', `${area.width}x${area.height}`, '-depth', '8', 'bgra:-', '-alpha', 'off',
      file], { input: data });
  }
  return changed / (first.length / 4);
}

// Frames that reached the screen: a narrow column of the window, its full
// height (ffmpeg's testsrc2 changes in most rows of every frame), read again
// and again from the X server for `seconds`, one request each, which the
// server answers from one state of the screen; a reading that differs from
// the one before is a new frame on screen. The reading rate is stated: well
// above the stream's, the count is the screen's.
async function framesOnScreen(screen, box, seconds) {
  const column = { x: box.x + Math.round(box.width * 0.3), y: box.y, width: 8, height: box.height };
  let last = Buffer.from(await screen.pixels(column));
  let readings = 0;
  let changes = 0;
  const from = performance.now();
  while (performance.now() - from < seconds * 1000) {
    const now = Buffer.from(await screen.pixels(column));
    readings++;
    if (!now.equals(last)) changes++;
    last = now;
  }
  const elapsed = (performance.now() - from) / 1000;
  return { screenRate: changes / elapsed, readingRate: readings / elapsed };
}

// The page's viewport [width, height, devicePixelRatio] once the player
// reports, for sizing a window to it.
export async function pageViewport(scenario, launch, timeoutMs = 30000) {
  const from = scenario.records.length;
  const run = launch();
  try {
    const report = await scenario.waitFor('a report of the player', () => scenario.records.slice(from)
      .filter((e) => e.type === 'request' && e.host === 'control.test' && e.path === '/report')
      .map((e) => JSON.parse(e.body)).find((r) => r.kind === 'playback' && r.data.viewport), timeoutMs);
    return report.data.viewport;
  } finally {
    await stop(run);
  }
}

// `launch()` starts the program in `scenario`; `title` is its window's.
export async function measurePlayback(scenario, screen, launch, { title, shots, timeoutMs = 30000 }) {
  const from = scenario.records.length;
  const started = performance.now();
  const run = launch();
  const playback = () => scenario.records.slice(from)
    .filter((e) => e.type === 'request' && e.host === 'control.test' && e.path === '/report')
    .map((e) => ({ ...JSON.parse(e.body), seenAt: e.seenAt ?? performance.now() }));
  const reports = (kind) => playback().filter((r) => r.kind === kind).map((r) => r.data);
  try {
    const { box } = await playerWindow(scenario.display, title, timeoutMs);
    const shownMs = performance.now() - started;
    await scenario.waitFor('playback', () => {
      const failed = reports('error');
      if (failed.length) throw new Error(`the player failed: ${failed.join('; ')}`);
      return reports('playback').some((r) => r.currentTime > 1);
    }, timeoutMs);
    await sleep(WARM_UP_SECONDS * 1000);

    const pid = run.child.pid;
    const first = reports('playback').length;
    const threadsBefore = threadTicks(pid);
    const server = xServerPid(scenario.display);
    const serverBefore = processTicks(server);
    const t0 = performance.now();
    await sleep(STEADY_SECONDS * 1000);
    const threadsAfter = threadTicks(pid);
    const serverAfter = processTicks(server);
    const seconds = (performance.now() - t0) / 1000;
    const pssKiB = treePss(pid);

    const cpu = summarise(threadShares(threadsBefore, threadsAfter, seconds));
    cpu.byRole['X server'] = (serverAfter - serverBefore) / TICKS_PER_SECOND / seconds;
    // The page's reports inside the window: the one before it and the last.
    const seen = reports('playback');
    const [a, b] = [seen[first - 1] ?? seen[first], seen[seen.length - 1]];
    const pageSeconds = (b.at - a.at) / 1000;
    const changed = await twoShots(screen, box, shots);
    const onScreen = await framesOnScreen(screen, box, SCREEN_SECONDS);
    return {
      ...onScreen,
      presentedRate: (b.totalFrames - b.droppedFrames - (a.totalFrames - a.droppedFrames)) / pageSeconds,
      viewport: b.viewport,
      element: b.element,
      windowBox: box,
      shownMs,
      cpu,
      pssKiB,
      playbackRate: (b.currentTime - a.currentTime) / pageSeconds,
      frameRate: (b.totalFrames - a.totalFrames) / pageSeconds,
      dropped: b.droppedFrames - a.droppedFrames,
      callbackRate: (b.callbacks - a.callbacks) / pageSeconds,
      videoSize: `${b.width}×${b.height}`,
      changed,
    };
  } finally {
    await stop(run);
  }
}
