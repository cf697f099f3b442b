// Processes read from /proc: a process tree, the engine's web processes
// below a program's process, how each is confined and what it is doing;
// and children's output, kept in files.
import { closeSync, openSync, readFileSync, readSync, readdirSync, readlinkSync } from 'node:fs';
import { StringDecoder } from 'node:string_decoder';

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

// A child's output, written to `path` (the child gets the file, never a pipe
// that would stall it whenever this process is busy). `fd` is for the
// child's stdio (appending); text() reads what has been added since the last
// call, on a descriptor of its own, and returns the whole so far.
export function outputFile(path) {
  const fd = openSync(path, 'a');
  const reader = openSync(path, 'r');
  const decoder = new StringDecoder('utf8');
  const chunk = Buffer.alloc(1 << 16);
  let text = '';
  let offset = 0;
  let closed = false;
  return {
    path,
    fd,
    text() {
      if (closed) return text;
      for (let n; (n = readSync(reader, chunk, 0, chunk.length, offset)) > 0; offset += n) {
        text += decoder.write(chunk.subarray(0, n));
      }
      return text;
    },
    close() {
      if (closed) return;
      this.text();
      closed = true;
      closeSync(fd);
      closeSync(reader);
    },
  };
}

const SYSCALLS = { 0: 'read', 1: 'write', 7: 'poll', 20: 'writev', 202: 'futex', 232: 'epoll_wait', 271: 'ppoll' };

// What a process's main thread is doing, in words, for a failure message:
// above all whether it is stuck writing to a pipe that nobody reads.
export function processState(pid) {
  const stat = processStat(pid);
  if (!stat) return `process ${pid} has ended`;
  let state = '?';
  let wchan = '';
  let syscall = [];
  try {
    state = /^State:\s+(.*)$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? '?';
    wchan = readFileSync(`/proc/${pid}/wchan`, 'utf8');
    syscall = readFileSync(`/proc/${pid}/syscall`, 'utf8').trim().split(' ');
  } catch { /* gone meanwhile, or not ours to read */ }
  const [number, firstArgument] = syscall;
  const name = SYSCALLS[number] ?? (number === 'running' ? 'running' : `syscall ${number}`);
  let where = '';
  if (name === 'write' || name === 'writev') {
    const fd = Number(firstArgument);
    let target = '?';
    try { target = readlinkSync(`/proc/${pid}/fd/${fd}`); } catch { /* closed meanwhile */ }
    const stream = { 1: ' (its stdout)', 2: ' (its stderr)' }[fd] ?? '';
    where = ` to fd ${fd}${stream}, ${target}`;
    if (target.startsWith('pipe:') || target.startsWith('socket:')) where += ': blocked until its reader reads';
  }
  return `${stat.name} (pid ${pid}) ${state}, main thread in ${name}${where}${wchan && wchan !== '0' ? ` [${wchan}]` : ''}`;
}
