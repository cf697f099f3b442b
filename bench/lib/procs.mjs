// What a process tree costs, read from /proc: the tree itself, its
// proportional memory (PSS), its CPU time, and one process's own RSS.
import { readFileSync, readdirSync } from 'node:fs';

const TICKS_PER_SECOND = 100;  // USER_HZ on Linux

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };  // utime + stime
  } catch {
    return null;  // gone meanwhile
  }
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
