// One start of a program showing the splash page: time to the logo's first
// paint, read from the X server, then the process tree's memory once the
// splash shows and its CPU while the spinner turns.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { REPO } from '../../tests/e2e/lib/harness.mjs';

import { SCREEN } from '../../tests/e2e/lib/display.mjs';
import { countPixels } from '../../tests/e2e/lib/xscreen.mjs';
import { processTree } from '../../tests/e2e/lib/processes.mjs';
import { cpuShare, cpuTicks, ownRss, treePss } from './procs.mjs';

export const WINDOW = { width: 460, height: 460 };
// Where both programs' windows stand: Lumaro centres its splash, the peer is
// placed there.
export const BOX = {
  x: (SCREEN.width - WINDOW.width) / 2, y: (SCREEN.height - WINDOW.height) / 2, ...WINDOW,
};
// #99ff00 and its antialiased shades on the brand field. The spinner's lime
// arc alone is a few hundred pixels at most; the logo's emblem is thousands.
const isLime = (r, g, b) => g > 200 && r > 100 && r < 200 && b < 80;
const LOGO_PIXELS = 1000;
const SETTLE_MS = 3000;
const CPU_SECONDS = 10;

// The splash document as the bundle serves it, minus the per-document
// nonce, in a folder of `work` that any user can read: its file:// address.
export function splashPage(work) {
  const dir = join(work, 'page');
  mkdirSync(dir, { mode: 0o755 });
  for (const name of ['logo.svg', 'domains.js', 'boot.js']) {
    writeFileSync(join(dir, name), readFileSync(join(REPO, 'shell', name)));
  }
  const html = readFileSync(join(REPO, 'shell/index.html'), 'utf8').replace(' nonce="__STYLE_NONCE__"', '');
  writeFileSync(join(dir, 'index.html'), html);
  return `file://${dir}/index.html`;
}

async function firstPaint(screen, started, timeoutMs = 20000) {
  let polls = 0;
  for (;;) {
    polls++;
    if (await countPixels(screen, BOX, isLime) >= LOGO_PIXELS) {
      const at = performance.now() - started;
      return { at, pollMs: at / polls };
    }
    if (performance.now() - started > timeoutMs) throw new Error('the logo never painted');
    await sleep(2);
  }
}

export async function stop(run) {
  const pids = processTree(run.child.pid);
  run.child.kill('SIGTERM');
  await Promise.race([run.exit, sleep(5000)]);
  await sleep(300);
  for (const pid of pids) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* ended by itself */ }
  }
}

// `launch()` starts the program and returns the harness's run; `paintOnly`
// stops at the first paint.
export async function measureSplash(screen, launch, { paintOnly = false } = {}) {
  const started = performance.now();
  const run = launch();
  try {
    const paint = await firstPaint(screen, started);
    if (paintOnly) return { firstPaintMs: paint.at, pollMs: paint.pollMs };
    await sleep(SETTLE_MS);
    const pid = run.child.pid;
    const pss = treePss(pid);
    const hostRss = ownRss(pid);
    const before = cpuTicks(pid);
    const from = performance.now();
    await sleep(CPU_SECONDS * 1000);
    const cpu = cpuShare(before, cpuTicks(pid), (performance.now() - from) / 1000);
    return { firstPaintMs: paint.at, pollMs: paint.pollMs, pssKiB: pss, hostRssKiB: hostRss, cpu };
  } finally {
    await stop(run);
  }
}
