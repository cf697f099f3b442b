// One end-to-end scenario: a network sandbox with its servers, an X display
// with a window manager, and the real program started inside the sandbox
// with XDG folders of its own.
import { execFileSync } from 'node:child_process';
import { EventEmitter } from 'node:events';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import { createSandbox } from './sandbox.mjs';
import { startDisplay, until } from './display.mjs';

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const BUILD = resolve(REPO, process.env.LUMARO_BUILD_DIR ?? 'build');
export const LUMARO = join(BUILD, 'bin/lumaro');
export const FIXTURE = join(BUILD, 'bin/lumaro-fixture');
// Screenshots for a person to look at.
export const SHOTS = process.env.LUMARO_SCREENSHOTS ?? join(BUILD, 'screenshots');
mkdirSync(SHOTS, { recursive: true });
export { until };

// A test authority and a certificate it signs for every mirror name. The
// engine rejects it, unless a run trusts the authority (trustTestAuthority).
function makeCertificates(dir, names) {
  const file = (name) => join(dir, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=Lumaro Test Authority',
    '-keyout', file('ca-key.pem'), '-out', file('ca.pem'));
  openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=lumaro-test-mirror',
    '-keyout', file('key.pem'), '-out', file('mirror.csr'));
  writeFileSync(file('san.cnf'), `subjectAltName=${['localhost', ...names].map((n) => `DNS:${n}`).join(',')}\n`);
  openssl('x509', '-req', '-in', file('mirror.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca-key.pem'),
    '-CAcreateserial', '-days', '1', '-extfile', file('san.cnf'), '-out', file('cert.pem'));
  return { key: file('key.pem'), cert: file('cert.pem'), authority: file('ca.pem') };
}

// mirrors: { host: { health, delayMs, ip, httpsListener } }; each mirror gets
// an address of its own, so "refused" is an address where nothing listens.
export async function startScenario({ mirrors = {}, site = {}, steps = [], extraHosts = {} } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'lumaro-e2e-'));
  const hosts = { 'control.test': '127.0.0.1', ...extraHosts };
  const listeners = [{ ip: '127.0.0.1', port: 80 }, { ip: '127.0.0.1', port: 443, tls: true }];
  let next = 2;
  for (const [host, mirror] of Object.entries(mirrors)) {
    const ip = mirror.ip ?? `127.0.${Math.floor(next / 250)}.${(next % 250) + 2}`;
    next++;
    hosts[host] = ip;
    if (mirror.health === 'refused') continue;
    listeners.push({ ip, port: 80 });
    if (mirror.health !== 'http-only') listeners.push({ ip, port: 443, tls: true });
  }
  const sandbox = createSandbox(hosts);
  const tls = makeCertificates(dir, Object.keys(hosts).filter((host) => host !== 'control.test'));
  const config = { listeners, mirrors, site, steps, tls };
  const server = sandbox.spawn('node', [join(REPO, 'tests/e2e/lib/servers.mjs'), JSON.stringify(config)],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const events = [];
  const news = new EventEmitter();
  createInterface({ input: server.stdout }).on('line', (line) => {
    const event = JSON.parse(line);
    events.push(event);
    news.emit('event', event);
  });
  await until('the servers', () => events.some((e) => e.type === 'ready'));
  const display = await startDisplay();
  const launched = [];

  const scenario = {
    dir,
    display,
    sandbox,
    events,
    requests: (test = () => true) => events.filter((e) => e.type === 'request' && test(e)),
    reports: () => events.filter((e) => e.type === 'request' && e.host === 'control.test'
      && e.path === '/report').map((e) => JSON.parse(e.body)),
    waitFor: (what, test, timeoutMs) => until(what, test, timeoutMs),
    // Starts the program; XDG folders persist across starts of one scenario.
    // trustTestAuthority: the system's trusted certificates, in a private
    // mount namespace of that run alone, are the test authority.
    launch(binary = LUMARO, { env = {}, args = [], trustTestAuthority = false } = {}) {
      const started = Date.now();
      const [command, commandArgs] = trustTestAuthority
        ? ['unshare', ['-m', '--propagation', 'private', 'sh', '-c',
          'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"', tls.authority, binary, ...args]]
        : [binary, args];
      const child = sandbox.spawn(command, commandArgs, {
        stdio: ['ignore', 'ignore', 'pipe'],
        env: {
          PATH: process.env.PATH,
          DISPLAY: display.display,
          HOME: dir,
          XDG_DATA_HOME: join(dir, 'data'),
          XDG_CACHE_HOME: join(dir, 'cache'),
          XDG_CONFIG_HOME: join(dir, 'config'),
          LANG: 'en_US.UTF-8',
          ...env,
        },
      });
      let stderr = '';
      child.stderr.on('data', (chunk) => { stderr += chunk; });
      const exit = new Promise((resolveExit) => child.once('exit', (code, signal) =>
        resolveExit({ code, signal, stderr, at: Date.now() - started })));
      const run = { child, started, exit, get stderr() { return stderr; } };
      launched.push(run);
      return run;
    },
    async close() {
      for (const run of launched) {
        if (run.child.exitCode === null && run.child.signalCode === null) {
          run.child.kill('SIGTERM');
          await Promise.race([run.exit, sleep(3000)]);
        }
      }
      await display.stop();
      sandbox.close();
      // The engine's helper processes may still be writing their caches.
      rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
  return scenario;
}
