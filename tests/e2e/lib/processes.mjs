// Processes read from /proc: a process tree, the engine's web processes
// below a program's process, and how each is confined.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

// One /proc/…/stat file: the command name, the parent, utime + stime and
// the start time. The name may hold spaces and parentheses: the fields
// start after the last ')'.
export function parseStat(text) {
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')), ppid: Number(fields[1]),
    ticks: Number(fields[11]) + Number(fields[12]), start: Number(fields[19]) };
}

export function processStat(pid) {
  try {
    return { pid: Number(pid), ...parseStat(readFileSync(`/proc/${pid}/stat`, 'utf8')) };
  } catch {
    return null;  // gone meanwhile
  }
}

// Every process below `root`, oldest first.
export function descendants(root) {
  const all = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(processStat).filter(Boolean);
  const below = new Set([root]);
  let grown = true;
  while (grown) {
    grown = false;
    for (const p of all) {
      if (!below.has(p.pid) && below.has(p.ppid)) { below.add(p.pid); grown = true; }
    }
  }
  return all.filter((p) => p.pid !== root && below.has(p.pid)).sort((a, b) => a.start - b.start || a.pid - b.pid);
}

// `root` and every process descended from it.
export function processTree(root) {
  return [root, ...descendants(root).map((p) => p.pid)];
}

// The renderers: WebKitWebProcess itself, not the bwrap processes around it.
export function webProcesses(root) {
  return descendants(root).filter((p) => p.name === 'WebKitWebProces');
}

export function confinement(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1]);
    return {
      seccomp: field('Seccomp'),
      noNewPrivs: field('NoNewPrivs'),
      uid: field('Uid'),
      mountNamespace: readlinkSync(`/proc/${pid}/ns/mnt`),
    };
  } catch {
    return null;
  }
}

// The program's own process (the one named lumaro*) below a launcher.
export function programProcess(root) {
  return [processStat(root), ...descendants(root)].find((p) => p && p.name.startsWith('lumaro'));
}
