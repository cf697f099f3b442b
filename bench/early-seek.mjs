// Live starts of hls.js in the site window, counted: how many of N starts
// play (2 s of playback, the picture changing, then a channel change that
// plays too), and how the others end, on the tests' live window
// (tests/e2e/players/live.mjs: 1 s TS segments, four in the playlist) and on
// ffmpeg's own live window written as it plays (1 s segments, four in the
// playlist, delete_segments). It is how the early-seek mend of
// src/window_shell/pages/media_source.js was measured; `--program` names
// another build's binary to compare with (main's, say).
// Needs root, as the end-to-end tests.
// Usage: node bench/early-seek.mjs [--runs 20] [--streams live,feed] [--lib hls]
//   [--sound none|pulseaudio|pipewire] [--program PATH] [--label NAME]
//   [--gst-debug CATEGORIES]
// --gst-debug sets GST_DEBUG for Lumaro (and so its web process); its
// output is in the stderr that LUMARO_EARLY_SEEK_STDERR names.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { LUMARO, REPO, startScenario, until } from '../tests/e2e/lib/harness.mjs';
import { webProcesses } from '../tests/e2e/lib/processes.mjs';
import { makeMedia } from '../tests/e2e/players/media.mjs';

const { values: options } = parseArgs({ options: {
  runs: { type: 'string', default: '20' },
  streams: { type: 'string', default: 'live,feed' },
  lib: { type: 'string', default: 'hls' },
  sound: { type: 'string', default: 'none' },
  program: { type: 'string', default: LUMARO },
  label: { type: 'string', default: 'this build' },
  'gst-debug': { type: 'string' },
} });
const RUNS = Number(options.runs);
const STREAMS = options.streams.split(',');
const PAGES = join(REPO, 'tests/e2e/players');
const LIBRARIES = { hls: ['hls.min.js', 'hls.js/dist/hls.min.js'], videojs: ['video.min.js', 'video.js/dist/video.min.js'],
  shaka: ['shaka-player.compiled.js', 'shaka-player/dist/shaka-player.compiled.js'] };
const DOMAINS = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);
// Past the longest a start takes when it fails at every step.
const CASE_LIMIT_MS = 90000;

function siteFolder() {
  const dir = mkdtempSync(join(tmpdir(), 'lumaro-early-seek-'));
  for (const page of ['index.html', 'runner.js', 'case.html', 'case.js', 'video-watch.js']) symlinkSync(join(PAGES, page), join(dir, page));
  mkdirSync(join(dir, 'lib'));
  const [name, path] = LIBRARIES[options.lib];
  symlinkSync(join(REPO, 'node_modules', path), join(dir, 'lib', name));
  makeMedia(join(dir, 'media'));
  const cases = STREAMS.flatMap((stream) => Array.from({ length: RUNS }, () => ({ lib: options.lib, stream, retry: false })));
  writeFileSync(join(dir, 'cases.json'), JSON.stringify(cases));
  return { dir, cases };
}

// ffmpeg's live window: test pattern and tone in real time, 1 s segments,
// four in the playlist, old ones deleted; timestamps from ffmpeg's own start.
function startFeed(dir) {
  const out = join(dir, 'media/feed');
  mkdirSync(out, { recursive: true });
  const log = openSync(join(dir, 'feed.log'), 'w');
  const feed = spawn('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-re',
    '-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=25', '-re', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000',
    '-map', '0:v', '-map', '1:a', '-c:v', 'libx264', '-profile:v', 'main', '-preset', 'veryfast', '-pix_fmt', 'yuv420p',
    '-g', '25', '-keyint_min', '25', '-sc_threshold', '0', '-c:a', 'aac', '-b:a', '96k', '-ac', '2',
    '-f', 'hls', '-hls_time', '1', '-hls_list_size', '4', '-hls_flags', 'delete_segments+temp_file',
    '-hls_segment_filename', join(out, 'seg-%05d.ts'), join(out, 'index.m3u8')], { stdio: ['ignore', log, log] });
  return { feed, playlist: join(out, 'index.m3u8') };
}

const { dir: site, cases } = siteFolder();
const feed = STREAMS.includes('feed') ? startFeed(site) : null;
try {
  if (feed) {
    await until('ffmpeg\'s live window to hold four segments', () => existsSync(feed.playlist)
      && (readFileSync(feed.playlist, 'utf8').match(/#EXTINF/g) ?? []).length >= 4, 30000);
  }
  const scenario = await startScenario({
    mirrors: { [DOMAINS[0]]: { health: 'up' } },
    site: { files: site, handlers: join(PAGES, 'live.mjs') },
    sound: options.sound,
  });
  try {
    const lumaro = scenario.launch(options.program, { env: options['gst-debug']
      ? { GST_DEBUG: options['gst-debug'], GST_DEBUG_NO_COLOR: '1' } : {} });
    const results = () => scenario.reports().filter((r) => r.kind === 'case' && r.data.engine === 'lumaro').map((r) => r.data);
    // As the players test walks: a page stuck before its video plays is
    // ended here, and the window loads it again; one stuck while it plays
    // the window ends itself.
    while (results().length < cases.length) {
      const before = results().length;
      try {
        await scenario.waitFor(`the result of start ${before + 1}`, () => results().length > before, CASE_LIMIT_MS);
      } catch (error) {
        const stuck = webProcesses(lumaro.child.pid);
        if (!stuck.length) throw error;
        for (const p of stuck) process.kill(p.pid, 'SIGKILL');
      }
    }
    const stderr = lumaro.stderr;
    if (process.env.LUMARO_EARLY_SEEK_STDERR) writeFileSync(process.env.LUMARO_EARLY_SEEK_STDERR, stderr);
    const lines = [`# Early-seek starts: ${options.lib}, ${options.label} (${options.program})`, '',
      `${new Date().toISOString()}, sound server: ${options.sound}, ${RUNS} starts per stream`, '',
      '| stream | starts that play | then the channel change plays | stuck | other failures |', '|---|---|---|---|---|'];
    for (const stream of STREAMS) {
      const mine = results().filter((r) => r.stream === stream);
      const started = mine.filter((r) => r.steps?.play);
      const zapped = mine.filter((r) => r.ok);
      const stuck = mine.filter((r) => /stopped answering/.test(r.failure ?? ''));
      const others = mine.filter((r) => !r.ok && !/stopped answering/.test(r.failure ?? ''));
      const kinds = {};
      for (const r of others) {
        const kind = r.failure.replace(/currentTime [\d.]+|buffered \[[^\]]*\]|\d+\.\d+/g, '…');
        kinds[kind] = (kinds[kind] ?? 0) + 1;
      }
      lines.push(`| ${stream} | ${started.length}/${mine.length} | ${zapped.length}/${mine.length} | ${stuck.length} | `
        + `${Object.entries(kinds).map(([k, n]) => `${n} × ${k}`).join('; ') || '–'} |`);
    }
    const pushFailures = (stderr.match(/Failed to push buffer/g) ?? []).length
      + results().filter((r) => /Failed to push buffer/.test(r.failure ?? '')).length;
    lines.push('', `"Failed to push buffer" in Lumaro's output or the results: ${pushFailures}`, '');
    const text = lines.join('\n');
    process.stdout.write(`${text}\n`);
    const folder = join(REPO, 'bench/results');
    mkdirSync(folder, { recursive: true });
    // Each start's element events (case.js's traces), up to its result.
    const traces = [];
    let since = [];
    for (const r of scenario.reports()) {
      if (r.kind === 'trace' && r.data.engine === 'lumaro') since.push(`${r.data.ms} ms ${r.data.event} (${r.data.state})`);
      if (r.kind === 'case' && r.data.engine === 'lumaro') { traces.push(since); since = []; }
    }
    writeFileSync(join(folder, `early-seek-${new Date().toISOString().replace(/[:T]/g, '-').slice(0, 19)}-${process.pid}.md`),
      `${text}\n<details><summary>Each start</summary>\n\n${results().map((r, i) => `- ${r.stream}: ${r.ok ? 'plays' : r.failure} ${JSON.stringify(r.steps)}${
      r.ok ? '' : `\n  - ${traces[i].slice(-8).join('\n  - ')}`}`).join('\n')}\n\n</details>\n`);
  } finally {
    await scenario.close();
  }
} finally {
  if (feed && feed.feed.exitCode === null) {
    const ended = new Promise((resolve) => feed.feed.once('exit', resolve));
    feed.feed.kill('SIGTERM');
    await ended;
  }
  rmSync(site, { recursive: true, force: true });
}
