// Where one program's time goes in steady playback of a benchmark stream, or
// while the splash's spinner turns (`--stream splash`, no mirror answering;
// the others show the splash page from a file): `perf record` of its process tree for a few seconds, by process
// and library and by symbol, and `perf stat` counts of the tree and of the X
// server, as text under
// bench/results/profiles/. Needs root and perf (linux-perf).
// `--no-frame-callbacks` plays without requestVideoFrameCallback, to show
// what the page's frame callbacks cost. `--who minibrowser` is WebKitGTK's
// own MiniBrowser (in the engine's package) on the same page, composited in
// software as Lumaro's site window is here (WEBKIT_DISABLE_COMPOSITING_MODE),
// sandboxed, its window sized so that its page is 1280 × 800: the engine's
// own cost, without anything of Lumaro's.
// Usage: node bench/profile.mjs [--stream 1080p30|720p30|splash] [--seconds 10] [--who lumaro|peer|minibrowser]
//   [--no-frame-callbacks];
// LUMARO_BENCH_ENV (JSON) adds to Lumaro's environment.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';

import { LUMARO, REPO, startScenario } from '../tests/e2e/lib/harness.mjs';
import { processTree } from '../tests/e2e/lib/processes.mjs';
import { STREAMS, makeStream } from './lib/media.mjs';
import { playerSite } from './lib/playback.mjs';
import { SILENT_ADDRESS, mirrorNames, stampArrivals } from './lib/reveal.mjs';
import { splashPage, stop } from './lib/splash.mjs';
import { xServerPid } from './lib/procs.mjs';

const { values: options } = parseArgs({ options: {
  stream: { type: 'string', default: '1080p30' },
  seconds: { type: 'string', default: '10' },
  who: { type: 'string', default: 'lumaro' },
  'no-frame-callbacks': { type: 'boolean', default: false },
  'bg-color': { type: 'string' },  // MiniBrowser's view background
} });
const splash = options.stream === 'splash';
const stream = STREAMS.find((s) => s.name === options.stream);
if (!stream && !splash) throw new Error(`no stream named ${options.stream}`);
const MEDIA_CACHE = process.env.LUMARO_BENCH_MEDIA ?? '/var/tmp/lumaro-bench-media';
const extraEnv = JSON.parse(process.env.LUMARO_BENCH_ENV ?? '{}');
const work = mkdtempSync(join(tmpdir(), 'lumaro-profile-'));
chmodSync(work, 0o755);

const mirror = mirrorNames()[0];
const site = splash ? null : playerSite(work, makeStream(MEDIA_CACHE, stream), stream.name);
if (site && options['no-frame-callbacks']) {
  const player = join(site, 'player.js');
  writeFileSync(player, readFileSync(player, 'utf8').replace(/^  countFrames\(\);$/m, ''));
}
const scenario = splash
  ? await startScenario({ extraHosts: Object.fromEntries(mirrorNames().map((name) => [name, SILENT_ADDRESS])) })
  : await startScenario({ mirrors: { [mirror]: { health: 'up' } }, site: { files: site } });
stampArrivals(scenario);
const home = join(work, 'home');
mkdirSync(home);
const url = splash ? splashPage(work) : `http://${mirror}/tvz10/`;
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const launchers = {
  lumaro: () => scenario.launch(LUMARO, { env: { HOME: home, XDG_CACHE_HOME: join(home, 'cache'), ...extraEnv } }),
  peer: () => scenario.launch('chromium', { asNobody: true, env: { HOME: scenario.dir },
    args: [`--app=${url}`, `--user-data-dir=${join(scenario.dir, 'chromium')}`,
      '--no-first-run', splash ? '--window-size=460,460' : '--window-size=1280,800'] }),
  minibrowser: () => scenario.launch(MINIBROWSER, { env: { HOME: home, WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
    args: ['--enable-sandbox', '--autoplay-policy=allow', ...(options['bg-color'] ? [`--bg-color=${options['bg-color']}`] : []),
      url] }),
};
const run = launchers[options.who]();
const out = join(REPO, 'bench/results/profiles');
mkdirSync(out, { recursive: true });
const stamp = new Date().toISOString().slice(0, 19).replace(/[:T]/g, '-');
const base = join(out, `${stamp}-${options.who}-${options.stream}${options['no-frame-callbacks'] ? '-no-callbacks' : ''}`);
try {
  if (splash) {
    await sleep(5000);  // the spinner turns; every probe runs into its time limit
  } else {
    const reports = () => scenario.records.filter((e) => e.type === 'request' && e.path === '/report')
      .map((e) => JSON.parse(e.body)).filter((r) => r.kind === 'playback');
    await scenario.waitFor('playback', () => reports().some((r) => r.data.currentTime > 1), 60000);
    if (options.who === 'minibrowser') {
      // Its window grows by what the page lacks of 1280 × 800.
      const [width, height] = reports().at(-1).data.viewport;
      const x = (...args) => scenario.display.x('xdotool', args).trim();
      const id = x('search', '--onlyvisible', '--pid', String(run.child.pid)).split('\n')[0];
      const frame = /Geometry: (\d+)x(\d+)/.exec(x('getwindowgeometry', id));
      x('windowsize', id, String(Number(frame[1]) + 1280 - width), String(Number(frame[2]) + 800 - height));
      await scenario.waitFor('the page at 1280 × 800', () => String(reports().at(-1).data.viewport.slice(0, 2))
        === '1280,800', 10000);
    }
    await sleep(5000);
  }
  const pids = processTree(run.child.pid).join(',');
  const data = join(work, 'perf.data');
  execFileSync('perf', ['record', '-q', '-g', '-F', '499', '-o', data, '-p', pids, '--', 'sleep', options.seconds],
    { stdio: 'ignore' });
  const report = execFileSync('perf', ['report', '-i', data, '--stdio', '--no-children', '--sort', 'comm,dso,sym',
    '--percent-limit', '0.7', '-g', 'none'], { maxBuffer: 1 << 28 }).toString();
  const byLibrary = execFileSync('perf', ['report', '-i', data, '--stdio', '--no-children', '--sort', 'comm,dso',
    '--percent-limit', '0.5', '-g', 'none'], { maxBuffer: 1 << 28 }).toString();
  writeFileSync(`${base}.txt`, `${byLibrary}\n${report}`);
  // The tree's, and the X server's beside it.
  const counts = (who) => `perf stat -e task-clock,instructions,cycles -p ${who} -- sleep ${options.seconds} 2>&1`;
  const stat = execFileSync('sh', ['-c', `${counts(pids)} & ${counts(xServerPid(scenario.display))}; wait`]).toString();
  writeFileSync(`${base}-stat.txt`, `${stat}\nload: ${execFileSync('cat', ['/proc/loadavg']).toString()}`);
  console.log(`${base}.txt`);
} finally {
  await stop(run);
  await scenario.close();
  rmSync(work, { recursive: true, force: true });
}
