// The engine's web processes below a program's process, read from /proc,
// and how each is confined.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { pid, name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')), ppid: Number(fields[1]),
      start: Number(fields[19]) };
  } catch {
    return null;  // gone meanwhile
  }
}

// Every process below `root`, oldest first.
export function descendants(root) {
  const all = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).map(stat).filter(Boolean);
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
  return [stat(root), ...descendants(root)].find((p) => p && p.name.startsWith('lumaro'));
}
