// What a process tree costs, read from /proc: the tree itself, its
// proportional memory (PSS), its CPU time per process and per thread, and
// one process's own RSS.
import { readFileSync, readdirSync } from 'node:fs';

export const TICKS_PER_SECOND = 100;  // USER_HZ on Linux

// One /proc/…/stat file: the command name, the parent, and utime + stime.
function parseStat(text) {
  // The command name may hold spaces and parentheses: fields start after the last ')'.
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')), ppid: Number(fields[1]),
    ticks: Number(fields[11]) + Number(fields[12]) };
}

function stat(pid) {
  try {
    return parseStat(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return null;  // gone meanwhile
  }
}

// CPU ticks of one process so far.
export function processTicks(pid) {
  return stat(pid)?.ticks ?? 0;
}

// `root` and every process descended from it.
export function tree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const info = stat(name);
    if (!info) continue;
    if (!children.has(info.ppid)) children.set(info.ppid, []);
    children.get(info.ppid).push(Number(name));
  }
  const pids = [];
  for (const queue = [root]; queue.length;) {
    const pid = queue.shift();
    pids.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return pids;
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
  return tree(root).reduce((sum, pid) => sum + kib(pid, 'smaps_rollup', 'Pss'), 0);
}

// The process's own resident set, in KiB.
export function ownRss(pid) {
  return kib(pid, 'status', 'VmRSS');
}

// CPU ticks per process of the tree, for `cpuShare`.
export function cpuTicks(root) {
  return new Map(tree(root).map((pid) => [pid, stat(pid)?.ticks ?? 0]));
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
  for (const pid of tree(root)) {
    const process = stat(pid)?.name;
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
