// Fullscreen in and out a hundred times in each form (tests/e2e/fullscreen.test.mjs
// with more cycles), on X11 and on weston, and a table of what went wrong:
// web-process crashes, fullscreens that showed no moving picture, screen
// reads that were black or an even grey on the way in, and pictures that
// stood still after the exit. Needs root, as the end-to-end runs do.
// Usage: node bench/fullscreen.mjs [--cycles N] [--desktops X11,weston];
// LUMARO_BUILD_DIR picks the build; LUMARO_FULLSCREEN_ENV (JSON) adds to
// Lumaro's environment, for experiments.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { REPO } from '../tests/e2e/lib/harness.mjs';

const { values: options } = parseArgs({ options: {
  cycles: { type: 'string', default: '100' },
  desktops: { type: 'string', default: 'X11,weston' },
} });

const dir = mkdtempSync(join(tmpdir(), 'lumaro-bench-fullscreen-'));
const lines = [`# Fullscreen, ${options.cycles} cycles of each form`, '',
  `${new Date().toISOString()}, ${process.env.LUMARO_FULLSCREEN_ENV ? `environment ${process.env.LUMARO_FULLSCREEN_ENV}` : 'as built'}`, ''];
for (const desktop of options.desktops.split(',')) {
  const results = join(dir, `${desktop}.json`);
  const started = Date.now();
  const run = spawnSync(process.execPath, ['--test', '--test-name-pattern', `^${desktop}:`, 'tests/e2e/fullscreen.test.mjs'], {
    cwd: REPO,
    env: { ...process.env, LUMARO_FULLSCREEN_CYCLES: options.cycles, LUMARO_FULLSCREEN_RESULTS: results },
    stdio: ['ignore', 'pipe', 'inherit'],
    maxBuffer: 64 * 1024 * 1024,
  });
  const minutes = ((Date.now() - started) / 60000).toFixed(1);
  let tally;
  try {
    tally = JSON.parse(readFileSync(results, 'utf8'));
  } catch {
    lines.push(`## ${desktop}`, '', `no results (the run ended with ${run.status ?? run.signal} after ${minutes} min)`, '');
    continue;
  }
  lines.push(`## ${desktop} (${minutes} min)`, '',
    '| form | cycles | crashes | not in | not out | no moving picture inside | black reads | grey reads | stalls after the exit | nudged by the window | median cycle |',
    '|---|---|---|---|---|---|---|---|---|---|---|');
  for (const row of tally.tally) {
    lines.push(`| ${row.form} | ${row.cycles} | ${row.crashes} | ${row.notEntered} | ${row.notLeft} | ${row.stillInside} `
      + `| ${row.blackReads} | ${row.greyReads} | ${row.stallsAfter} | ${row.nudged ?? '-'} | ${row.medianCycleMs} ms |`);
  }
  const notes = run.stdout.toString().split('\n').filter((line) => /^# .*cycle \d+:/.test(line));
  if (notes.length) lines.push('', ...notes.slice(0, 40).map((line) => `- ${line.slice(2)}`));
  lines.push('');
}
rmSync(dir, { recursive: true, force: true });
const stamp = new Date().toISOString().replace(/[:T]/g, '-').slice(0, 19);
mkdirSync(join(REPO, 'bench/results'), { recursive: true });
const file = join(REPO, `bench/results/fullscreen-${stamp}.md`);
writeFileSync(file, `${lines.join('\n')}\n`);
console.log(lines.join('\n'));
console.log(`written to ${file}`);
