// Real player libraries from npm playing real streams in the site window,
// through the whole course (splash, discovery, the hidden load, the reveal),
// and the same pages in headless Chromium as the control: a case that fails
// there is a broken page, not a fault of ours. Streams are made by ffmpeg
// (players/media.mjs); the pages are in players/.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { LUMARO, REPO, outputPath, startScenario } from './lib/harness.mjs';
import { webProcesses } from './lib/processes.mjs';
import { makeMedia } from './players/media.mjs';

const DOMAINS = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);
const PAGES = join(REPO, 'tests/e2e/players');
const LIBRARIES = {
  'hls.min.js': 'hls.js/dist/hls.min.js',
  'video.min.js': 'video.js/dist/video.min.js',
  'shaka-player.compiled.js': 'shaka-player/dist/shaka-player.compiled.js',
  'dash.all.min.js': 'dashjs/dist/modern/umd/dash.all.min.js',
  'mpegts.js': 'mpegts.js/dist/mpegts.js',
};

// Library × stream. A case where an engine cannot play is listed in its
// limits with the error it ends in (docs/players.md names the limit).
const CASES = [
  ...['ts', 'fmp4', 'master', 'live'].map((stream) => ['hls', stream]),
  ...['ts', 'fmp4', 'master', 'live', 'dash'].map((stream) => ['videojs', stream]),
  ...['ts', 'fmp4', 'master', 'live', 'dash'].map((stream) => ['shaka', stream]),
  // shaka with manifest.hls.sequenceMode off, and with its segment prefetch
  // off, which a site can set.
  ['shakaSegments', 'fmp4'],
  ['shakaNoPrefetch', 'dash'],
  ['dashjs', 'dash'],
  ['mpegts', 'mpegts'],
  ['native', 'ts'],
];
// Where an engine fails, with what it ends in (docs/players.md tells more), per
// engine: a row is a limit on the engine where it fails, and must play on
// one where it plays. The engine is the one the program is built against.
// LIMITS fail every time; FAULTS come and go, so those rows play or end in
// that fault.
const STUCK = 'the web process stopped answering';
const VHS_CLOCK_STOPPED = /awaited (2 s of playback|playback past 12 s after a seek to 11 s); saw readyState 4, .*buffered \[0\.00-\d+\.\d+\]/;
// Both engines: shaka's level switch on DASH clears the buffer and nothing
// is appended after it (its segment prefetch loops; with it off, the switch
// works).
const SHAKA_SWITCH = /awaited the switch to the 180 level .*buffered \[\]/;
// shaka's live start left paused with the live window buffered ahead of it.
const SHAKA_LIVE_PAUSED = /awaited playback to start; saw readyState [13], .*paused, .*buffered \[\d/;
const ENGINES = [
  {
    // WebKitGTK 2.50 (Debian 12), and 2.52 (Debian 13 as released) which
    // keeps its limits. TS that the library transmuxes to MP4 in the page
    // (VHS, shaka) freezes the picture while the clock runs. FAULTS: a web
    // process stuck in GStreamer as a live stream starts (hls.js live: one
    // start in ten or twenty with the early-seek mend, which now and then
    // ends a start or a channel change in the engine's "Failed to push
    // buffer" instead; video.js live: most runs, or that error, or on a busy
    // machine a start that never comes, paused short of its buffered
    // window), hls.js
    // stalled at readyState 1 after its seek over the gap at the start,
    // VHS's clock stopped with its stream buffered (mostly after a seek; on
    // a busy machine also soon after the start), shaka's live start left at
    // 0 s with the live window buffered ahead of it (or paused at the
    // window's start once it got there), mpegts.js stalled at its start or, on
    // two busy cores, its web process stuck or "Failed to push buffer" at the
    // channel change.
    before: [2, 54],
    limits: {
      'videojs ts': /awaited the picture to change/,
      'shaka ts': /awaited the picture to change/,
      'shaka dash': SHAKA_SWITCH,
    },
    faults: {
      'hls ts': /awaited playback to start; saw readyState 1, .*bufferSeekOverHole/,
      'hls live': new RegExp(`${STUCK}|MediaError 4 "Failed to push buffer"`),
      'videojs live': new RegExp(`MediaError 4 "Failed to push buffer"|${STUCK}|awaited playback to start; saw readyState [134], .*paused`),
      'videojs master': VHS_CLOCK_STOPPED,
      'videojs dash': VHS_CLOCK_STOPPED,
      'shaka live': SHAKA_LIVE_PAUSED,
      'mpegts mpegts': new RegExp(`awaited playback to start; saw readyState 1, |awaited playback after a channel change; .*MediaError 4 "Failed to push buffer"|${STUCK}`),
    },
  },
  {
    // WebKitGTK 2.54 (Debian 13 with its updates) and later: transmuxed TS,
    // video.js live and every live start play (four walks here, and sid's
    // 2.54.2 once); only shaka's DASH switch stays a limit.
    // The engine's audio mixer aborts the web process there, so it plays
    // without it (audio_mixer.h), and on PulseAudio each start's clock then
    // stands still once while the server starts the stream (1.1-1.9 s seen):
    // a limit, up to `still` ms. No faults: shaka's live start paused at the
    // window's start, and its fMP4 start paused at readyState 1 on two busy
    // cores, came from the early seek acting before the engine had answered
    // that it needs no media-source mend; since the page's first segment
    // waits for that answer, every row played at its first try (PipeWire:
    // four walks, and two pinned to two busy cores). In a whole run pinned
    // to two cores, shaka's fMP4 start paused near 0 s and mpegts.js's
    // channel change ended in "Failed to push buffer", once each, at the
    // first try: both played at the second, which decides.
    before: [Infinity],
    limits: { 'shaka dash': SHAKA_SWITCH },
    faults: {},
    still: { pulseaudio: 2500 },
  },
];
const ENGINE_VERSION = execFileSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim();
const olderThan = (version, [major, minor = 0]) => version[0] < major || (version[0] === major && version[1] < minor);
const ENGINE = ENGINES.find((engine) => olderThan(ENGINE_VERSION.split('.').map(Number), engine.before));
const { limits: LIMITS, faults: FAULTS } = ENGINE;
// Past the longest a case takes when it fails at every step.
const CASE_LIMIT_MS = 90000;

// LUMARO_PLAYERS=shaka,hls runs those libraries' rows alone.
const ONLY = process.env.LUMARO_PLAYERS?.split(',');
const RUN = ONLY ? CASES.filter(([lib]) => ONLY.includes(lib)) : CASES;
// Under which sound server: every row with PipeWire's, as desktops have; a
// row of each library that plays every time with PulseAudio itself and
// without any server (a headless machine). LUMARO_SOUND=pulseaudio,none
// runs those alone; a walk named alone takes every row.
const CORE = ['hls fmp4', 'videojs fmp4', 'dashjs dash', 'mpegts mpegts'];
const SOUND_ONLY = process.env.LUMARO_SOUND?.split(',');
const SOUND_RUNS = [['pipewire', RUN], ...['pulseaudio', 'none'].map((kind) => [kind,
  SOUND_ONLY?.length === 1 ? RUN : RUN.filter((row) => CORE.includes(row.join(' ')))])]
  .filter(([kind, rows]) => rows.length && (!SOUND_ONLY || SOUND_ONLY.includes(kind)));
// A still picture: the clock standing for this long after the first frame
// while the video should play (case.js's clockStop); an engine's `still`
// names a longer one that is its limit under a sound server.
const STILL_MS = 1000;

function siteFolder(rows) {
  const dir = mkdtempSync(join(tmpdir(), 'lumaro-players-'));
  for (const page of ['index.html', 'runner.js', 'case.html', 'case.js', 'video-watch.js']) symlinkSync(join(PAGES, page), join(dir, page));
  mkdirSync(join(dir, 'lib'));
  for (const [name, path] of Object.entries(LIBRARIES)) symlinkSync(join(REPO, 'node_modules', path), join(dir, 'lib', name));
  makeMedia(join(dir, 'media'));
  writeFileSync(join(dir, 'cases.json'), JSON.stringify(rows.map(([lib, stream]) => ({ lib, stream, retry: !LIMITS[`${lib} ${stream}`] }))));
  return dir;
}

const describe = (result) => (result.ok ? `plays ${JSON.stringify(result.steps)}` : result.failure);

// A case that plays must not stand still after its first frame where
// Chromium, on the same stream and sound server, does not.
function assertNoStillPicture(inLumaro, inChromium, soundKind) {
  const ours = inLumaro.steps?.clockStop;
  const theirs = inChromium.steps?.clockStop;
  if (!inLumaro.ok || (theirs?.ms ?? 0) >= STILL_MS) return;
  const limit = ENGINE.still?.[soundKind] ?? STILL_MS;
  assert.ok(ours, `a clock-stop measure in the page's report: ${describe(inLumaro)}`);
  assert.ok(ours.ms < limit, `the clock stood still for ${ours.ms} ms at ${ours.at} s after the first frame `
    + `(Chromium's longest: ${theirs?.ms} ms${limit > STILL_MS ? `; this engine's limit under ${soundKind}: ${limit} ms` : ''})`);
}

for (const [soundKind, RUN] of SOUND_RUNS) test(`every library × stream that plays in Chromium plays in the site window, or ends in the engine limit named for it; sound server: ${soundKind}`, async (t) => {
  const site = siteFolder(RUN);
  t.after(() => rmSync(site, { recursive: true, force: true }));
  const mirror = DOMAINS[0];
  const scenario = await startScenario({
    mirrors: { [mirror]: { health: 'up' } },
    site: { files: site, handlers: join(PAGES, 'live.mjs') },
    sound: soundKind,
  });
  t.after(() => scenario.close());
  const lumaro = scenario.launch(LUMARO);
  const chromium = scenario.launch('chromium', {
    args: ['--headless=new', `--user-data-dir=${join(scenario.dir, 'chromium')}`, '--no-first-run',
      '--autoplay-policy=no-user-gesture-required', '--disable-background-networking', '--disable-component-update',
      '--window-size=1280,800', ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
      `http://${mirror}/tvz10/?engine=chromium`],
  });

  const reports = (kind, engine) => scenario.reports().filter((r) => r.kind === kind && r.data.engine === engine)
    .map((r) => r.data);
  // Each result as it comes, for a person watching a long run.
  const log = outputPath(`players-${soundKind}.log`);
  writeFileSync(log, '');
  let logged = 0;
  const note = () => {
    const all = scenario.reports();
    for (const r of all.slice(logged)) appendFileSync(log, `${JSON.stringify(r)}\n`);
    logged = all.length;
  };
  // The cases in order, each within its limit. A page stuck in the engine
  // while it plays is loaded again by the window itself; one stuck before
  // its video plays is ended here, and the window loads it again too. The
  // page then reports that case as stopped and goes on.
  const results = (engine, lib, stream) => reports('case', engine).filter((r) => r.lib === lib && r.stream === stream);
  const settled = (engine, [lib, stream]) => {
    note();
    const tries = results(engine, lib, stream);
    return tries.some((r) => r.ok) || tries.length >= (LIMITS[`${lib} ${stream}`] ? 1 : 2);
  };
  const stalled = {};
  const walk = async (engine) => {
    for (const row of RUN) {
      for (;;) {
        const before = results(engine, ...row).length;
        try {
          await scenario.waitFor(`${engine}'s result for ${row.join(' × ')}`, () => settled(engine, row)
            || results(engine, ...row).length > before, CASE_LIMIT_MS);
          if (settled(engine, row)) break;
        } catch (error) {
          const stuck = engine === 'lumaro' ? webProcesses(lumaro.child.pid) : [];
          if (!stuck.length) {
            stalled[engine] = `${error.message}${engine === 'lumaro' ? `; Lumaro's stderr: ${lumaro.stderr.slice(-1500)}` : ''}`;
            return;
          }
          for (const p of stuck) process.kill(p.pid, 'SIGKILL');
        }
      }
    }
  };
  await Promise.all([walk('lumaro'), walk('chromium')]);
  assert.equal(chromium.child.exitCode, null, 'Chromium still runs');

  const [identity] = reports('identity', 'lumaro');
  await t.test('our identity: the engine, the platform and our product, not Safari', () => {
    assert.match(identity.userAgent, /^Mozilla\/5\.0 \(X11; Linux [^)]*\) AppleWebKit\/[\d.]+ \(KHTML, like Gecko\) Lumaro\/1\.0\.0$/);
  });
  const rows = [];
  for (const [lib, stream] of RUN) {
    // The last attempt decides; a first that failed is told.
    const result = (engine) => results(engine, lib, stream).at(-1) ?? { ok: false, failure: `no result: ${stalled[engine]}` };
    const inLumaro = result('lumaro');
    const inChromium = result('chromium');
    const retried = ['lumaro', 'chromium'].flatMap((engine) => results(engine, lib, stream).slice(0, -1)
      .map((r) => `${engine}, attempt 1: ${describe(r)}`));
    rows.push(`| ${lib} | ${stream} | ${[...retried, describe(inLumaro)].join('; ')} | ${describe(inChromium)} | ${JSON.stringify(inLumaro.decisions ?? {})} |`);
    await t.test(`${lib} × ${stream}`, (st) => {
      for (const line of retried) st.diagnostic(line);
      assert.ok(inChromium.ok, `the page itself fails in Chromium: ${inChromium.failure}`);
      const limit = LIMITS[`${lib} ${stream}`];
      const fault = FAULTS[`${lib} ${stream}`];
      if (limit) assert.match(inLumaro.failure ?? 'plays', limit, `the named limit, or it plays now: ${describe(inLumaro)}`);
      else if (fault && !inLumaro.ok) assert.match(inLumaro.failure, fault, 'the known fault or none');
      else assert.ok(inLumaro.ok, describe(inLumaro));
      assertNoStillPicture(inLumaro, inChromium, soundKind);
    });
  }
  writeFileSync(outputPath(soundKind === 'pipewire' ? 'players.md' : `players-${soundKind}.md`), [
    `Sound server: ${soundKind}`, `Lumaro on WebKitGTK ${ENGINE_VERSION}: ${JSON.stringify(identity)}`,
    `Chromium: ${JSON.stringify(reports('identity', 'chromium')[0])}`, '',
    '| library | stream | Lumaro | Chromium | decisions in Lumaro |', '|---|---|---|---|---|', ...rows, ''].join('\n'));
});
