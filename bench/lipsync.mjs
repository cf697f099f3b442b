// Lip sync: the sound's offset from the picture as the viewer gets it, in
// Lumaro with the engine's audio mixer (its default), Lumaro without it, and
// chromium --app, on PulseAudio and on PipeWire's PulseAudio service, each
// with a null sink. A stream of white flashes and beeps at the same media
// instants plays through hls.js; the null sink's monitor and the screen are
// read at once on one clock. Needs root (the end-to-end harness's private
// network) and the packages of bench/README.md, with pulseaudio-utils,
// pipewire, pipewire-pulse and wireplumber.
// Usage: node bench/lipsync.mjs [--runs N] [--sound pulseaudio,pipewire]
// [--only lumaro,lumaro-no-mixer,chromium] [--limit-ms MS]; it exits 1 when a
// Lumaro setup's sound is later than the limit. LUMARO_BUILD_DIR picks the
// build; LUMARO_BENCH_ENV (JSON) adds to Lumaro's environment, for
// experiments; LUMARO_BENCH_LOGS names a folder that keeps each run's stderr
// (the web processes' GStreamer log included).
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { LUMARO, REPO, startScenario } from '../tests/e2e/lib/harness.mjs';
import { findWindows, geometry } from '../tests/e2e/lib/display.mjs';
import { openScreen } from '../tests/e2e/lib/xscreen.mjs';
import { configuredLatencies, flashesOnScreen, makeFlashStream, pairs, recordSink, streamOffsetMs } from './lib/lipsync.mjs';
import { mirrorNames } from './lib/reveal.mjs';
import { stop } from './lib/splash.mjs';

const SETUPS = {
  lumaro: { title: 'Lumaro', env: {} },
  'lumaro-no-mixer': { title: 'Lumaro', env: { WEBKIT_GST_ENABLE_AUDIO_MIXER: '0' } },
  chromium: { title: 'Lip sync' },
};
const { values: options } = parseArgs({ options: {
  runs: { type: 'string', default: '3' },
  sound: { type: 'string', default: 'pulseaudio,pipewire' },
  only: { type: 'string', default: Object.keys(SETUPS).join(',') },
  'limit-ms': { type: 'string' },
} });
// The most a Lumaro setup's median may put the sound after the picture, by
// the engine: its audio mixer's offset (a stated limit, docs/linux.md; 139-170
// ms on WebKitGTK 2.50, 186-202 on 2.54) and some room for a busy machine.
// More is the limit getting worse.
const ENGINE = execFileSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim();
const LIMIT_MS = Number(options['limit-ms'] ?? (ENGINE.startsWith('2.50.') ? 200 : 240));
const RUNS = Number(options.runs);
// Past the start, where the engine without the mixer holds its picture
// still for about 1.9 s on PulseAudio.
const SETTLE_MS = 4000;
const MEASURE_MS = 10500;
const MEDIA_CACHE = process.env.LUMARO_BENCH_MEDIA ?? '/var/tmp/lumaro-bench-media';
const EXTRA_ENV = JSON.parse(process.env.LUMARO_BENCH_ENV ?? '{}');
// GStreamer's bin log at INFO: the latency each pipeline configured (a few
// lines a start), for the results.
const LATENCY_LOG = { GST_DEBUG: 'bin:4', GST_DEBUG_NO_COLOR: '1' };
const KEEP_LOGS = process.env.LUMARO_BENCH_LOGS;
const PEER_FLAGS = ['--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-quic'];
const NOBODY = 65534;

const loads = [];
const noteLoad = (where) => loads.push(`${where}: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);

function site(work, stream) {
  const dir = join(work, 'site');
  mkdirSync(dir, { recursive: true });
  for (const file of ['index.html', 'player.js']) copyFileSync(join(REPO, 'bench/lipsync', file), join(dir, file));
  copyFileSync(join(REPO, 'node_modules/hls.js/dist/hls.min.js'), join(dir, 'hls.min.js'));
  symlinkSync(stream, join(dir, 'stream'));
  return dir;
}

function launch(scenario, setup, url, run) {
  if (setup !== 'chromium') return scenario.launch(LUMARO, { env: { ...LATENCY_LOG, ...SETUPS[setup].env, ...EXTRA_ENV } });
  const profile = join(scenario.dir, `chromium-${run}`);
  return scenario.launch('chromium', { asNobody: true, args: [`--app=${url}`, `--user-data-dir=${profile}`,
    ...PEER_FLAGS, '--window-size=1280,800', '--window-position=320,140'] });
}

async function shownWindow(scenario, title) {
  return scenario.waitFor(`the ${title} window`, () => {
    for (const id of findWindows(scenario.display, title)) {
      const box = geometry(scenario.display, id);
      if (box?.mapped && box.width >= 600) return box;
    }
    return false;
  }, 30000);
}

// One start: wait for playback, click to unmute, let it settle, then read
// flashes and beeps together.
async function measure(scenario, screen, setup, url, run) {
  const from = scenario.records.length;
  const reports = (kind) => scenario.records.slice(from)
    .filter((e) => e.type === 'request' && e.host === 'control.test' && e.path === '/report')
    .map((e) => JSON.parse(e.body)).filter((r) => r.kind === kind).map((r) => r.data);
  const sink = recordSink(scenario.sound.env);
  const program = launch(scenario, setup, url, run);
  try {
    const box = await shownWindow(scenario, SETUPS[setup].title);
    const playing = (test) => () => {
      const failed = reports('error');
      if (failed.length) throw new Error(`the player failed: ${failed.join('; ')}`);
      return reports('playback').some(test);
    };
    // A muted start that the engine paused (PipeWire without the mixer)
    // plays on at the click too.
    await scenario.waitFor('the first frames', playing((r) => r.readyState >= 2), 30000);
    const [cx, cy] = [box.x + Math.round(box.width / 2), box.y + Math.round(box.height / 2)];
    scenario.display.x('xdotool', ['mousemove', String(cx), String(cy), 'click', '1', 'mousemove', '0', '0']);
    await scenario.waitFor('sound on', playing((r) => !r.muted && !r.paused && r.currentTime > 11), 15000);
    await sleep(SETTLE_MS);
    const start = performance.now();
    const spot = { x: cx - 4, y: cy - 4, width: 8, height: 8 };
    const { flashes, readingMs } = await flashesOnScreen(screen, spot, start + MEASURE_MS);
    await sleep(300);  // the last beep's way through the sink
    // The monitor hears a sample when the sink renders it, this much before
    // the sink counts it as played.
    const sinkLatencyMs = Number(/Latency: (\d+) usec/.exec(scenario.sound.pactl('list', 'sinks'))?.[1]) / 1000;
    const matched = pairs(flashes, sink.beeps(start - 500));
    if (!matched.length) throw new Error(`no flash met a beep (${flashes.length} flashes; parec: ${sink.errors})`);
    return { offsets: matched.map((p) => p.offsetMs), flashes: flashes.length, readingMs, sinkLatencyMs,
      lossMs: sink.lossMs(), latencies: configuredLatencies(program.stderr) };
  } finally {
    sink.stop();
    await stop(program);
    if (KEEP_LOGS) {
      mkdirSync(KEEP_LOGS, { recursive: true });
      copyFileSync(program.stderrPath, join(KEEP_LOGS, `${scenario.sound.kind}-${setup}-${run + 1}.txt`));
    }
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.round(q * (values.length - 1))];

const stream = makeFlashStream(MEDIA_CACHE);
const own = streamOffsetMs(stream);
const work = mkdtempSync(join(tmpdir(), 'lumaro-lipsync-'));
chmodSync(work, 0o755);
const rows = [];
const failures = [];
const overLimit = [];
const setups = options.only.split(',');
for (const sound of options.sound.split(',')) {
  const mirror = mirrorNames()[0];
  const scenario = await startScenario({ mirrors: { [mirror]: { health: 'up' } },
    site: { files: site(join(work, sound), stream) }, sound });
  const screen = await openScreen(scenario.display.display);
  noteLoad(`${sound}, start`);
  try {
    for (const setup of setups) {
      const all = [];
      const perRun = [];
      const sinkLatencies = [];
      const losses = [];
      const latencies = [];
      for (let run = 0; run < RUNS; run++) {
        let result;
        try {
          result = await measure(scenario, screen, setup, `http://${mirror}/tvz10/`, run);
        } catch (error) {
          failures.push(`${sound} ${setup} run ${run + 1}: ${error.message.slice(0, 300)}`);
          console.error(failures.at(-1));
          continue;
        }
        all.push(...result.offsets);
        perRun.push(median(result.offsets));
        sinkLatencies.push(result.sinkLatencyMs);
        losses.push(result.lossMs);
        latencies.push(result.latencies);
        console.error(`${sound} ${setup} ${run + 1}/${RUNS}: ${result.offsets.length}/${result.flashes} flashes,`
          + ` median ${median(result.offsets).toFixed(0)} ms (${result.offsets.map((o) => o.toFixed(0)).join(' ')}),`
          + ` a reading every ${(result.readingMs * 1000).toFixed(0)} µs, the sink's latency ${result.sinkLatencyMs} ms,`
          + ` recording lost ≤ ${result.lossMs.toFixed(0)} ms a second`
          + (setup === 'chromium' ? '' : `, configured latency: mixer ${result.latencies.mixerMs ?? '–'} ms,`
            + ` element ${result.latencies.playerMs ?? '–'} ms`));
      }
      if (!all.length) continue;
      const latency = (key) => {
        const seen = [...new Set(latencies.map((l) => l[key]).filter((ms) => ms !== null))];
        return seen.length ? seen.join(', ') : '–';
      };
      if (setup !== 'chromium' && median(all) > LIMIT_MS) {
        overLimit.push(`${sound} ${setup}: the sound came ${median(all).toFixed(0)} ms after the picture (median),`
          + ` more than the limit of ${LIMIT_MS} ms`);
      }
      rows.push(`| ${sound} | ${setup} | ${median(all).toFixed(0)} | ${quantile(all, 0.1).toFixed(0)} to `
        + `${quantile(all, 0.9).toFixed(0)} | ${Math.min(...all).toFixed(0)} to ${Math.max(...all).toFixed(0)} | `
        + `${perRun.map((m) => m.toFixed(0)).join(', ')} | ${all.length} | ${median(sinkLatencies).toFixed(1)} | ${Math.max(...losses).toFixed(0)} | `
        + `${setup === 'chromium' ? '– | –' : `${latency('mixerMs')} | ${latency('playerMs')}`} |`);
    }
  } finally {
    screen.close();
    await scenario.close();
    noteLoad(`${sound}, end`);
  }
}
rmSync(work, { recursive: true, force: true });
if (Object.keys(EXTRA_ENV).length) loads.push(`Lumaro's added environment: ${JSON.stringify(EXTRA_ENV)}`);

const table = [
  `Sound after picture (ms; > 0: the sound is late), ${RUNS} runs of about 10 flashes each per setup`, '',
  '| Sound server | Setup | median | 10th to 90th percentile | range | run medians | flashes | null sink\'s latency | recording\'s loss | mixer pipeline\'s latency | element pipeline\'s latency |',
  '|---|---|---|---|---|---|---|---|---|---|---|', ...rows, '',
  'The last two: what GStreamer configured in Lumaro\'s web process (ms), each run\'s value once.', '',
  `The stream itself, decoded by ffmpeg: ${median(own).toFixed(1)} ms. WebKitGTK ${ENGINE}; the limit ${LIMIT_MS} ms.`,
  ...(failures.length ? ['', 'Runs that did not measure:', ...failures.map((f) => `- ${f}`)] : []),
  ...(overLimit.length ? ['', 'Over the limit:', ...overLimit.map((f) => `- ${f}`)] : []), '',
  `Load average: ${loads.join('; ')}.`,
].join('\n');
console.log(table);
const results = join(REPO, 'bench/results');
mkdirSync(results, { recursive: true });
writeFileSync(join(results, `lipsync-${new Date().toISOString().slice(0, 19).replace(/[:T]/g, '-')}.md`), `${table}\n`);
if (overLimit.length) {
  console.error(`Lip sync over the limit:\n${overLimit.join('\n')}`);
  process.exitCode = 1;
}
