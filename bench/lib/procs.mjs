// What a process tree costs, read from /proc: the tree itself, its
// proportional memory (PSS), its CPU time per process and per thread, and
// one process's own RSS.
import { readFileSync, readdirSync } from 'node:fs';

import { descendants, parseStat, processStat, processTree } from '../../tests/e2e/lib/processes.mjs';

export const TICKS_PER_SECOND = 100;  // USER_HZ on Linux

// The X server of a harness display: its `pid` where the display gives one,
// else the newest Xvfb that this process started (one display at a time).
export function xServerPid(display) {
  return display.pid ?? descendants(process.pid).filter((p) => p.name === 'Xvfb').at(-1)?.pid;
}

// CPU ticks of one process so far.
export function processTicks(pid) {
  return processStat(pid)?.ticks ?? 0;
}

function kib(pid, file, field) {
  try {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/${file}`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

export const MiB = 1024;

// PSS of the whole tree, in KiB.
export function treePss(root) {
  return processTree(root).reduce((sum, pid) => sum + kib(pid, 'smaps_rollup', 'Pss'), 0);
}

// The process's own resident set, in KiB.
export function ownRss(pid) {
  return kib(pid, 'status', 'VmRSS');
}

// CPU ticks per process of the tree, for `cpuShare`.
export function cpuTicks(root) {
  return new Map(processTree(root).map((pid) => [pid, processStat(pid)?.ticks ?? 0]));
}

// Share of one core that the tree used between two `cpuTicks` readings
// `seconds` apart; a process that started in between counts from zero.
export function cpuShare(before, after, seconds) {
  let ticks = 0;
  for (const [pid, now] of after) ticks += now - (before.get(pid) ?? 0);
  return ticks / TICKS_PER_SECOND / seconds;
}

// CPU ticks of every thread of the tree: { pid, tid, process, thread, ticks },
// `process` and `thread` being the kernel's command names.
export function threadTicks(root) {
  const threads = [];
  for (const pid of processTree(root)) {
    const process = processStat(pid)?.name;
    if (!process) continue;  // gone meanwhile
    let cmdline = '';
    let tids = [];
    try {
      cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
      tids = readdirSync(`/proc/${pid}/task`);
    } catch { /* gone meanwhile */ }
    for (const tid of tids) {
      try {
        const { name, ticks } = parseStat(readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'));
        threads.push({ pid, tid: Number(tid), process, cmdline, thread: name, ticks });
      } catch { /* ended meanwhile */ }
    }
  }
  return threads;
}

// Share of one core used by each thread between two `threadTicks` readings;
// a thread that started in between counts from zero.
export function threadShares(before, after, seconds) {
  const earlier = new Map(before.map((t) => [t.tid, t.ticks]));
  return after.map((t) => ({ ...t, share: (t.ticks - (earlier.get(t.tid) ?? 0)) / TICKS_PER_SECOND / seconds }));
}
