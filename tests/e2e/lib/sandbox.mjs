// A private network namespace with loopback only and a hosts file of its
// own, so real host names resolve to loopback addresses for the processes
// run inside it, and nothing reaches the machine's own network.
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

let sandboxes = 0;

export function createSandbox(hosts) {
  // The random part: a run that was killed leaves its namespace behind, and
  // process ids come round again soon (pid_max is often 32768).
  const name = `lumaro-${process.pid}-${sandboxes++}-${randomBytes(3).toString('hex')}`;
  execFileSync('ip', ['netns', 'add', name]);
  execFileSync('ip', ['-n', name, 'link', 'set', 'lo', 'up']);
  // With loopback alone the engine sees a machine that is offline: no
  // default route, and no address that lets the resolver return IPv4 answers
  // (AI_ADDRCONFIG). A veth pair whose both ends stay inside the namespace,
  // with a link-local address, gives it both; whatever takes it goes nowhere.
  const ip = (...args) => execFileSync('ip', ['-n', name, ...args]);
  ip('link', 'add', 'nowhere0', 'type', 'veth', 'peer', 'name', 'nowhere1');
  for (const link of ['nowhere0', 'nowhere1']) ip('link', 'set', link, 'up');
  ip('addr', 'add', '169.254.77.1/32', 'dev', 'nowhere0');
  ip('route', 'add', 'default', 'dev', 'nowhere0');
  const etc = `/etc/netns/${name}`;
  mkdirSync(etc, { recursive: true });
  const lines = ['127.0.0.1 localhost', ...Object.entries(hosts).map(([host, ip]) => `${ip} ${host}`)];
  writeFileSync(`${etc}/hosts`, `${lines.join('\n')}\n`);
  writeFileSync(`${etc}/nsswitch.conf`, 'passwd: files\ngroup: files\nhosts: files\n');
  const children = new Set();
  return {
    name,
    // Starts `command` inside the namespace (ip netns exec also lays the
    // namespace's /etc files over the real ones for it).
    spawn(command, args, options = {}) {
      const child = spawn('ip', ['netns', 'exec', name, command, ...args], options);
      children.add(child);
      child.once('exit', () => children.delete(child));
      return child;
    },
    // Ends every process in the namespace, the ones our children started
    // too (the engine's web processes may outlive the program a while, still
    // writing into its folders), then the namespace.
    async close() {
      for (const child of children) child.kill('SIGKILL');
      for (let attempt = 0; attempt < 100; attempt++) {
        const pids = execFileSync('ip', ['netns', 'pids', name], { encoding: 'utf8' }).split('\n').filter(Boolean);
        if (!pids.length) break;
        for (const pid of pids) {
          try { process.kill(Number(pid), 'SIGKILL'); } catch { /* ended meanwhile */ }
        }
        await sleep(50);
      }
      try { execFileSync('ip', ['netns', 'delete', name]); } catch { /* already gone */ }
      rmSync(etc, { recursive: true, force: true });
    },
  };
}
