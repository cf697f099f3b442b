// A private network namespace with loopback only and a hosts file of its
// own, so real host names resolve to loopback addresses for the processes
// run inside it, and nothing reaches the machine's own network.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';

let sandboxes = 0;

export function createSandbox(hosts) {
  const name = `lumaro-${process.pid}-${sandboxes++}`;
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
    close() {
      for (const child of children) child.kill('SIGKILL');
      try { execFileSync('ip', ['netns', 'delete', name]); } catch { /* already gone */ }
      rmSync(etc, { recursive: true, force: true });
    },
  };
}
