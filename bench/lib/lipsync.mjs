// Lip sync as the viewer gets it: a stream whose picture flashes white and
// whose sound beeps at the same instants, the sound server's null-sink
// monitor recorded beside the screen's pixels, both on this process's
// monotonic clock (performance.now()), and each flash paired with its beep.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, renameSync, rmSync } from 'node:fs';
import { join } from 'node:path';

export const FLASH_EVERY_SECONDS = 1;
const FLASH_SECONDS = 2 / 30;  // two frames at 30 frames a second
const BEEP_SECONDS = 0.06;
// A live channel's timestamps do not start at 0.
const TIMESTAMP_OFFSET_SECONDS = 10;
const SAMPLE_RATE = 48000;

// An HLS stream of fMP4 segments (H.264 + AAC, 2 s each): black picture with
// a full-frame white flash, and a 1 kHz beep, at each whole second of media
// time. Made once per cache folder.
export function makeFlashStream(cache) {
  const dir = join(cache, 'flash-beep-60s');
  if (existsSync(join(dir, 'index.m3u8'))) return dir;
  const partial = `${dir}.partial-${process.pid}`;
  rmSync(partial, { recursive: true, force: true });
  mkdirSync(partial, { recursive: true });
  const flash = `lt(mod(t\\,${FLASH_EVERY_SECONDS})\\,${FLASH_SECONDS - 0.001})`;
  const beep = `if(lt(mod(t\\,${FLASH_EVERY_SECONDS})\\,${BEEP_SECONDS})\\,0.5*sin(2*PI*1000*t)\\,0)`;
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `color=c=black:s=640x360:r=30,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='${flash}'`,
    '-f', 'lavfi', '-i', `aevalsrc='${beep}':s=${SAMPLE_RATE}:c=mono`,
    '-t', '60', '-map', '0:v', '-map', '1:a',
    '-c:v', 'libx264', '-profile:v', 'high', '-preset', 'veryfast', '-pix_fmt', 'yuv420p',
    '-g', '60', '-keyint_min', '60', '-sc_threshold', '0',
    '-c:a', 'aac', '-b:a', '128k', '-ac', '2', '-output_ts_offset', String(TIMESTAMP_OFFSET_SECONDS),
    '-f', 'hls', '-hls_time', '2', '-hls_playlist_type', 'vod', '-hls_segment_type', 'fmp4',
    '-hls_fmp4_init_filename', 'init.mp4', '-hls_segment_filename', join(partial, 'seg-%02d.m4s'),
    join(partial, 'index.m3u8')], { stdio: ['ignore', 'ignore', 'inherit'] });
  renameSync(partial, dir);
  return dir;
}

// The stream as a decoder reads it, without any player: the beeps' onsets
// less the flashes' in media time (ms), which the players inherit.
export function streamOffsetMs(dir) {
  const samples = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', join(dir, 'index.m3u8'),
    '-map', '0:a', '-ac', '1', '-ar', String(SAMPLE_RATE), '-f', 's16le', '-'], { maxBuffer: 64 << 20 });
  const frames = execFileSync('ffprobe', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi',
    `movie=${join(dir, 'index.m3u8').replace(/[:\\']/g, '\\$&')},signalstats`, '-show_entries',
    'frame=pts_time:frame_tags=lavfi.signalstats.YAVG', '-of', 'csv=p=0'], { maxBuffer: 64 << 20 }).toString();
  const start = parseFloat(execFileSync('ffprobe', ['-hide_banner', '-loglevel', 'error', '-select_streams', 'a',
    '-show_entries', 'stream=start_time', '-of', 'csv=p=0', join(dir, 'index.m3u8')]).toString());
  const beeps = onsets(samples, 0, 0).map((ms) => start * 1000 + ms);
  const flashes = [];
  let bright = false;
  for (const line of frames.trim().split('\n')) {
    const [time, luma] = line.split(',').map(Number);
    if (luma > 128 && !bright) flashes.push(time * 1000);
    bright = luma > 128;
  }
  return pairs(flashes, beeps).map((p) => p.offsetMs);
}

// Beep onsets (ms) in signed 16-bit mono samples whose first is heard at
// `firstMs`: a sample above the threshold after 200 ms without any.
export function onsets(samples, firstMs, fromIndex = 0) {
  const found = [];
  const quiet = 0.2 * SAMPLE_RATE;
  let last = -Infinity;
  for (let i = fromIndex; i < samples.length / 2; i++) {
    if (Math.abs(samples.readInt16LE(i * 2)) < 3000) continue;
    if (i - last > quiet) found.push(firstMs + (i / SAMPLE_RATE) * 1000);
    last = i;
  }
  return found;
}

// Each flash with the beep nearest to it, within half a flash period:
// offsetMs > 0 when the sound comes after the picture.
export function pairs(flashes, beeps) {
  const limit = (FLASH_EVERY_SECONDS * 1000) / 2;
  return flashes.flatMap((flashMs) => {
    const nearest = beeps.reduce((best, b) => (Math.abs(b - flashMs) < Math.abs(best - flashMs) ? b : best), Infinity);
    return Math.abs(nearest - flashMs) < limit ? [{ flashMs, offsetMs: nearest - flashMs }] : [];
  });
}

// The null sink's monitor, recorded from now on. The sink renders for its
// lowest requested latency: asking for 10 ms keeps what the monitor gets
// within that of what a speaker would play. A chunk's arrival time is an
// upper bound on the time of each sample in it and before it, less the
// samples between; the least of these bounds over the chunks of the next
// 0.3 s places a sample. Local rather than over the whole recording: a
// busy machine's client loses samples now and then (PipeWire's service
// under load), and each loss would move every later sample earlier.
const PLACING_SAMPLES = 0.3 * SAMPLE_RATE;
export function recordSink(env) {
  const child = spawn('parec', ['-d', 'null.monitor', '--raw', '--format=s16le', `--rate=${SAMPLE_RATE}`,
    '--channels=1', '--latency-msec=10'], { env: { PATH: process.env.PATH, HOME: '/tmp', ...env },
    stdio: ['ignore', 'pipe', 'pipe'] });
  const chunks = [];
  const ends = [];  // [end sample, its chunk's arrival (ms)]
  let samples = 0;
  let errors = '';
  child.stdout.on('data', (chunk) => {
    chunks.push(chunk);
    samples += chunk.length / 2;
    ends.push([samples, performance.now()]);
  });
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const placed = (index) => {
    let best = Infinity;
    for (const [end, arrived] of ends) {
      if (end < index || end > index + PLACING_SAMPLES) continue;
      best = Math.min(best, arrived - ((end - index) / SAMPLE_RATE) * 1000);
    }
    return best;
  };
  return {
    get errors() { return errors; },
    // Beep onsets (ms on performance.now()'s clock) from `sinceMs` on, and
    // the recording's losses: the largest step between the placements of
    // samples a second apart, less that second (ms).
    beeps(sinceMs) {
      const all = Buffer.concat(chunks);
      let from = 0;
      while (from < samples && placed(from) < sinceMs) from += SAMPLE_RATE / 10;
      return onsets(all, 0, from).map((ms) => placed(Math.round((ms / 1000) * SAMPLE_RATE)));
    },
    lossMs() {
      let most = 0;
      for (let i = 0; i + 2 * SAMPLE_RATE < samples; i += SAMPLE_RATE) {
        most = Math.max(most, placed(i + SAMPLE_RATE) - placed(i) - 1000);
      }
      return most;
    },
    stop() { child.kill('SIGTERM'); },
  };
}

// Flash onsets on screen (ms on performance.now()'s clock): a small box read
// with one GetImage after another until `untilMs`. The server reads the
// screen between a request and its answer: each reading is placed at the
// middle of the two, and an onset between the last dark reading and the
// first bright one.
export async function flashesOnScreen(screen, box, untilMs) {
  const found = [];
  let before = null;  // { at, bright }
  let readings = 0;
  const from = performance.now();
  while (performance.now() < untilMs) {
    const sent = performance.now();
    const pixels = await screen.pixels(box);
    const at = (sent + performance.now()) / 2;
    readings++;
    let sum = 0;
    for (let i = 0; i < pixels.length; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
    const bright = sum / (pixels.length / 4) > 3 * 128;
    if (bright && before && !before.bright) found.push((before.at + at) / 2);
    before = { at, bright };
  }
  return { flashes: found, readingMs: (performance.now() - from) / readings };
}

// The latencies GStreamer configured in the web process, from its log at
// GST_DEBUG=bin:4 ("configured latency of H:MM:SS.NNNNNNNNN"): the audio
// mixer's own pipeline (webkitaudiomixer, webkitaudiomixer-DEVICE on later
// engines) and the media element's (the most any of them took). The
// mixer's is what the sound waits beyond the element's pipeline; the
// element's is what its picture waits for the sound. Each pipeline's last
// configuration counts; null where the log has none.
export function configuredLatencies(log) {
  const last = new Map();
  for (const [, name, h, m, s] of log.matchAll(/<([^>]+)> configured latency of (\d+):(\d+):(\d+\.\d+)/g)) {
    last.set(name, (Number(h) * 3600 + Number(m) * 60 + Number(s)) * 1000);
  }
  const of = (test) => {
    const values = [...last].filter(([name]) => test(name)).map(([, ms]) => ms);
    return values.length ? Math.max(...values) : null;
  };
  return { mixerMs: of((name) => name.startsWith('webkitaudiomixer')), playerMs: of((name) => /media-player/.test(name)) };
}
