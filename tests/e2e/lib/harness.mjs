// One end-to-end scenario: a network sandbox with its servers, an X display
// with a window manager, and the real program started inside the sandbox
// with XDG folders of its own.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import { testCertificates } from '../../lib/certificates.mjs';
import { CONTROL_HOST, startMirrorServerProcess } from '../../lib/mirror-server.mjs';
import { createSandbox } from './sandbox.mjs';
import { startSoundServer } from './sound.mjs';
import { scaled, startDisplay, timeFactor, until } from './display.mjs';
import { outputFile, processState, programProcess } from './processes.mjs';

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const BUILD = resolve(REPO, process.env.LUMARO_BUILD_DIR ?? 'build');
export const LUMARO = join(BUILD, 'bin/lumaro');
export const FIXTURE = join(BUILD, 'bin/lumaro-fixture');
const OUTPUT = process.env.LUMARO_SCREENSHOTS ?? join(BUILD, 'screenshots');
export { scaled, timeFactor, until };
const NOBODY = 65534;

// A box of the site window's page (the mirror server paints it #123456), left of
// where the splash stands, and what it shows: the page, the X server's black
// root while nothing is mapped there, or something other.
export const SITE_AREA = { x: 400, y: 350, width: 100, height: 300 };
export function siteKind(pixels) {
  let page = 0;
  let root = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i + 2] === 0x12 && pixels[i + 1] === 0x34 && pixels[i] === 0x56) page++;
    else if (pixels[i] + pixels[i + 1] + pixels[i + 2] === 0) root++;
  }
  const half = SITE_AREA.width * SITE_AREA.height / 2;
  if (page > half) return 'page';
  return root > half ? 'root' : 'other';
}

// Where a test leaves a file for a person to look at (screenshots, timings);
// the folder is made when the first one is written.
export function outputPath(name) {
  mkdirSync(OUTPUT, { recursive: true });
  return join(OUTPUT, name);
}

// mirrors: { host: { health, delayMs, ip } } as the mirror server takes them
// (tests/lib/mirror-server.mjs); each mirror gets an address of its own, so
// "refused" is an address where nothing listens. extraHosts: { host: ip } for
// the sandbox's hosts file; those at 127.0.0.1 get the player site.
// display: how to start the desktop (display.mjs's X11 one unless told).
// sound: the desktop's sound server, 'pipewire', 'pulseaudio' or 'none'
// (sound.mjs); every program launched reaches it.
export async function startScenario({
  mirrors = {}, site = {}, steps = [], extraHosts = {}, display: startDesktop = startDisplay, sound: soundKind = 'none',
} = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'lumaro-e2e-'));
  // The programs' stderr, beside their home folder rather than in it.
  const logs = `${dir}-logs`;
  mkdirSync(logs);
  const hosts = { [CONTROL_HOST]: '127.0.0.1', ...extraHosts };
  const placed = {};
  Object.entries(mirrors).forEach(([host, mirror], i) => {
    placed[host] = { ...mirror, ip: mirror.ip ?? `127.0.${Math.floor((i + 2) / 250)}.${((i + 2) % 250) + 2}` };
    hosts[host] = placed[host].ip;
  });
  const sandbox = createSandbox(hosts);
  const certificates = testCertificates(Object.keys(hosts));
  const authority = join(dir, 'authority.pem');
  writeFileSync(authority, certificates.authority);
  let server;
  let display;
  let sound;
  try {
    server = await startMirrorServerProcess(sandbox.spawn, {
      mirrors: placed, site, steps, tls: certificates, ports: { http: 80, https: 443 },
    }, dir);
    display = await startDesktop();
    sound = await startSoundServer(soundKind);
  } catch (error) {
    await display?.stop();
    await server?.close();
    await sandbox.close();
    rmSync(dir, { recursive: true, force: true });
    rmSync(logs, { recursive: true, force: true });
    throw error;
  }
  const launched = [];
  const outputs = [];
  // Each program started: how it ended, or what its main thread is doing,
  // and the end of its stderr; and the desktop's own processes.
  const describe = () => {
    const lines = launched.map((run, i) => {
      const name = `program ${i + 1}`;
      const { exitCode, signalCode } = run.child;
      let state;
      if (exitCode !== null || signalCode !== null) state = `${name} exited (${exitCode ?? signalCode})`;
      else {
        const program = programProcess(run.child.pid);
        state = `${name}: ${program ? processState(program.pid) : 'not started yet'}`;
      }
      const tail = run.stderr.slice(-300).trim().split('\n').slice(-3).join(' | ');
      return `${state}${tail ? `; its stderr ends: ${tail}` : ''}`;
    });
    for (const [name, pid] of Object.entries(display.processes ?? {})) lines.push(`${name}: ${processState(pid)}`);
    if (sound.kind !== 'none') lines.push(sound.describe());
    return lines.join('; ');
  };

  const scenario = {
    dir,
    display,
    sandbox,
    sound,
    // What the mirror server saw (see tests/lib/mirror-server.mjs).
    records: server.records,
    requests: server.requests,
    healthChecks: server.healthChecks,
    reports: server.reports,
    // until() with the state of the programs started and of the desktop in
    // a failure's message.
    waitFor: (what, test, timeoutMs) => until(what, test, timeoutMs, { context: () => describe() }),
    // Starts the program; XDG folders persist across starts of one scenario.
    // trustTestAuthority: the system's trusted certificates, in a private
    // mount namespace of that run alone, are the test authority.
    // asNobody: as the ordinary user nobody (65534), who then owns the
    // scenario's folders. userNamespaces = false: in a user namespace of
    // its own that may not make further ones, as on a machine where
    // unprivileged user namespaces are switched off (needs asNobody).
    launch(binary = LUMARO, { env = {}, args = [], trustTestAuthority = false, asNobody = false,
      userNamespaces = true } = {}) {
      const started = Date.now();
      let command = [binary, ...args];
      if (!userNamespaces) {
        command = ['unshare', '--user', '--map-current-user', '--keep-caps', 'sh', '-c',
          'echo 0 > /proc/sys/user/max_user_namespaces && exec setpriv --inh-caps=-all --ambient-caps=-all '
          + '--bounding-set=-all "$@"', 'sh', ...command];
      }
      if (asNobody) {
        execFileSync('chown', ['-R', `${NOBODY}:${NOBODY}`, dir]);
        command = ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', '--', ...command];
      }
      if (trustTestAuthority) {
        command = ['unshare', '-m', '--propagation', 'private', 'sh', '-c',
          'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"', authority, ...command];
      }
      const runtime = join(dir, 'runtime');
      mkdirSync(runtime, { recursive: true, mode: 0o700 });
      if (asNobody) execFileSync('chown', [`${NOBODY}:${NOBODY}`, runtime]);
      // Its stderr goes to a file: a pipe fills while this process runs a
      // tool synchronously, and the program would stop in write(2) there.
      const stderrFile = outputFile(join(logs, `stderr-${launched.length + 1}.txt`));
      const child = sandbox.spawn(command[0], command.slice(1), {
        stdio: ['ignore', 'ignore', stderrFile.fd],
        env: {
          PATH: process.env.PATH,
          ...display.clientEnv,
          HOME: dir,
          XDG_DATA_HOME: join(dir, 'data'),
          XDG_CACHE_HOME: join(dir, 'cache'),
          XDG_CONFIG_HOME: join(dir, 'config'),
          XDG_RUNTIME_DIR: runtime,
          LANG: 'en_US.UTF-8',
          ...sound.env,
          ...env,
        },
      });
      const exit = new Promise((resolveExit) => child.once('exit', (code, signal) =>
        resolveExit({ code, signal, stderr: stderrFile.text(), at: Date.now() - started })));
      const run = {
        child, started, exit, stderrPath: stderrFile.path, get stderr() { return stderrFile.text(); },
        // `exit` once the program has ended, within a limit: after a close
        // request, say.
        async ended(timeoutMs = 10000) {
          await scenario.waitFor('the program to exit', () => child.exitCode !== null || child.signalCode !== null,
            timeoutMs);
          return exit;
        },
      };
      launched.push(run);
      outputs.push(stderrFile);
      return run;
    },
    async close() {
      for (const run of launched) {
        if (run.child.exitCode === null && run.child.signalCode === null) {
          run.child.kill('SIGTERM');
          await Promise.race([run.exit, sleep(scaled(3000))]);
        }
      }
      for (const output of outputs) output.close();
      await sound.stop();
      await display.stop();
      await server.close();
      await sandbox.close();
      rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      rmSync(logs, { recursive: true, force: true });
    },
  };
  return scenario;
}
