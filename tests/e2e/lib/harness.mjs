// One end-to-end scenario: a network sandbox with its servers, an X display
// with a window manager, and the real program started inside the sandbox
// with XDG folders of its own.
import { execFileSync } from 'node:child_process';
import { EventEmitter } from 'node:events';
import { mkdtempSync, rmSync } from 'node:fs';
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
export { until };

function makeCertificate(dir) {
  const key = join(dir, 'key.pem');
  const cert = join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
    '-subj', '/CN=lumaro-test-mirror', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  return { key, cert };
}

// mirrors: { host: { health, delayMs, ip, httpsListener } }; each mirror gets
// an address of its own, so "refused" is an address where nothing listens.
export async function startScenario({ mirrors = {}, site = {}, steps = [], extraHosts = {} } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'lumaro-e2e-'));
  const hosts = { 'control.test': '127.0.0.1', ...extraHosts };
  const listeners = [{ ip: '127.0.0.1', port: 80 }];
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
  const config = { listeners, mirrors, site, steps, tls: makeCertificate(dir) };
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
    launch(binary = LUMARO, { env = {}, args = [] } = {}) {
      const started = Date.now();
      const child = sandbox.spawn(binary, args, {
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
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return scenario;
}
