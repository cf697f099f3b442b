// What the site window says it plays, against headless Chromium on the same
// page, server and sound server: canPlayType and MediaSource.isTypeSupported
// over the types sites ask about, and `<video src>` of the tests' live HLS
// window (players/live.mjs: 1 s TS segments, timestamps from 1.4 s) with a
// channel change. The page is media-types/.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, after, test } from 'node:test';

import { LUMARO, REPO, outputPath, startScenario } from './lib/harness.mjs';
import { confinement, webProcesses } from './lib/processes.mjs';
import { makeMedia } from './players/media.mjs';

const DOMAINS = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);
const PAGES = join(REPO, 'tests/e2e/media-types');
const HLS_TYPES = ['application/vnd.apple.mpegurl', 'application/x-mpegURL'];
const AVC_AAC = 'avc1.42E01E,mp4a.40.2';
const TYPES = [
  ...HLS_TYPES, 'audio/mpegurl', 'application/dash+xml',
  'video/mp4', `video/mp4; codecs="${AVC_AAC}"`, 'video/mp4; codecs="avc1.4d401e, mp4a.40.2"',
  'video/mp4; codecs="avc1.640028"', 'audio/mp4; codecs="mp4a.40.2"', 'audio/mp4; codecs="mp4a.40.5"',
  'video/mp2t', `video/mp2t; codecs="${AVC_AAC}"`,
  'video/webm; codecs="vp9, opus"', 'video/webm; codecs="vp8, vorbis"', 'video/mp4; codecs="vp09.00.10.08"',
  'video/mp4; codecs="av01.0.05M.08"', 'video/webm; codecs="av01.0.05M.08"',
  'video/mp4; codecs="hvc1.1.6.L93.B0"', 'video/mp4; codecs="hev1.1.6.L93.B0"',
  'audio/mp4; codecs="ac-3"', 'audio/mp4; codecs="ec-3"', 'audio/mp4; codecs="opus"', 'audio/mp4; codecs="flac"',
  'audio/mpeg', 'audio/aac', 'audio/ogg; codecs="opus"', 'audio/ogg; codecs="vorbis"', 'audio/flac', 'audio/wav',
  'video/x-flv',
];
// Where this engine's yes or no differs from Chromium's, and why
// (docs/players.md): `lumaro` is our answer. A difference that goes away
// fails too, so the list stays true.
const DIFFERENCES = {
  // The engine's HLS names are the two that sites ask for.
  'canPlayType audio/mpegurl': { lumaro: false, why: 'no HLS under the audio playlist name' },
  // Chromium's Media Source takes MPEG-TS; the engine's does not, so shaka
  // transmuxes TS in the page here, as hls.js and mpegts.js always do.
  'isTypeSupported video/mp2t': { lumaro: false, why: 'no MPEG-TS in Media Source' },
  [`isTypeSupported video/mp2t; codecs="${AVC_AAC}"`]: { lumaro: false, why: 'no MPEG-TS in Media Source' },
  // More than Chromium: GStreamer's decoders and demuxers.
  'isTypeSupported video/mp4': { lumaro: true, why: 'MP4 without codecs taken by Media Source' },
  ...Object.fromEntries(['hvc1.1.6.L93.B0', 'hev1.1.6.L93.B0', 'ac-3', 'ec-3'].flatMap((codec) => {
    const type = `${codec.startsWith('h') ? 'video' : 'audio'}/mp4; codecs="${codec}"`;
    return ['canPlayType', 'isTypeSupported'].map((api) => [`${api} ${type}`, { lumaro: true, why: `${codec} decoded by libav` }]);
  })),
  'isTypeSupported audio/flac': { lumaro: true, why: 'bare FLAC taken by Media Source' },
  'canPlayType video/x-flv': { lumaro: true, why: "FLV played by GStreamer's flvdemux" },
};
const CHROMIUM_ARGS = ['--headless=new', '--no-first-run', '--autoplay-policy=no-user-gesture-required',
  '--disable-background-networking', '--disable-component-update', '--window-size=1280,800',
  ...(process.getuid() === 0 ? ['--no-sandbox'] : [])];
// A still picture, as the players file measures it (players/video-watch.js).
const STILL_MS = 1000;
const HLS_VARIABLE = 'WEBKIT_GST_ENABLE_HLS_SUPPORT';

let site;
before(() => {
  site = mkdtempSync(join(tmpdir(), 'lumaro-media-types-'));
  for (const page of ['index.html', 'types.js']) symlinkSync(join(PAGES, page), join(site, page));
  symlinkSync(join(REPO, 'tests/e2e/players/video-watch.js'), join(site, 'video-watch.js'));
  writeFileSync(join(site, 'types.json'), JSON.stringify(TYPES));
  makeMedia(join(site, 'media'));
});
after(() => rmSync(site, { recursive: true, force: true }));

// The site window and Chromium on the page, until both have played their
// two channels (or failed to): their reports, and the web processes'
// environment and confinement while the page ran.
async function compare(t, { sound, env = {} }) {
  const mirror = DOMAINS[0];
  const scenario = await startScenario({
    mirrors: { [mirror]: { health: 'up' } },
    site: { files: site, handlers: join(REPO, 'tests/e2e/players/live.mjs') },
    sound,
  });
  t.after(() => scenario.close());
  const lumaro = scenario.launch(LUMARO, { env });
  scenario.launch('chromium', { args: [...CHROMIUM_ARGS, `--user-data-dir=${join(scenario.dir, 'chromium')}`,
    `http://${mirror}/tvz10/?engine=chromium`] });
  const report = (kind, engine) => scenario.reports().find((r) => r.kind === kind && r.data.engine === engine)?.data;
  const webProcessesSeen = new Map();
  await scenario.waitFor('the native results of both engines', (see) => {
    for (const { pid } of webProcesses(lumaro.child.pid)) {
      try {
        const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
        webProcessesSeen.set(pid, { hls: environ.find((entry) => entry.startsWith(`${HLS_VARIABLE}=`)),
          ...confinement(pid), network: readlinkSync(`/proc/${pid}/ns/net`) });
      } catch { /* gone meanwhile */ }
    }
    see(JSON.stringify(scenario.reports().filter((r) => r.kind === 'native')));
    return report('native', 'lumaro') && report('native', 'chromium');
  }, 90000);
  return { types: { lumaro: report('types', 'lumaro'), chromium: report('types', 'chromium') },
    native: { lumaro: report('native', 'lumaro'), chromium: report('native', 'chromium') },
    webProcesses: [...webProcessesSeen.values()], program: readlinkSync(`/proc/${lumaro.child.pid}/ns/net`) };
}

const yes = (answer) => answer === true || answer === 'maybe' || answer === 'probably';

// Each channel plays, and where Chromium's clock does not stand still for
// STILL_MS after its first frame, ours does not either.
function assertPlaysLikeChromium({ lumaro, chromium }) {
  assert.ok(chromium.ok, `the page itself fails in Chromium: ${chromium.failure}`);
  assert.ok(lumaro.ok, `the native element in the site window: ${lumaro.failure}`);
  for (const channel of ['first', 'second']) {
    const ours = lumaro.steps[channel].clockStop;
    const theirs = chromium.steps[channel].clockStop;
    if (theirs.ms >= STILL_MS) continue;
    assert.ok(ours.ms < STILL_MS, `the ${channel} channel's clock stood still for ${ours.ms} ms at ${ours.at} s `
      + `after its first frame (Chromium's longest: ${theirs.ms} ms); ${JSON.stringify(lumaro.steps)}`);
  }
}

test('the site window answers canPlayType and isTypeSupported as Chromium does, save the stated differences, '
  + 'and plays a live HLS channel and the next on the native element; sound server: pipewire', async (t) => {
  const seen = await compare(t, { sound: 'pipewire' });
  const rows = [];
  const mismatches = [];
  for (const type of TYPES) {
    for (const api of ['canPlayType', 'isTypeSupported']) {
      const ours = seen.types.lumaro[api][type];
      const theirs = seen.types.chromium[api][type];
      const stated = DIFFERENCES[`${api} ${type}`];
      rows.push(`| \`${type}\` | ${api} | ${JSON.stringify(ours)} | ${JSON.stringify(theirs)} | ${stated?.why ?? ''} |`);
      const expected = stated ? [stated.lumaro, !stated.lumaro] : [yes(theirs), yes(theirs)];
      if (yes(ours) !== expected[0] || yes(theirs) !== expected[1]) {
        mismatches.push(`${api}(${type}): Lumaro ${JSON.stringify(ours)}, Chromium ${JSON.stringify(theirs)}`
          + (stated ? ` (stated: ${stated.why}, Lumaro ${stated.lumaro ? 'yes' : 'no'}, Chromium not)` : ''));
      }
    }
  }
  writeFileSync(outputPath('media-types.md'), ['| type | asked | Lumaro | Chromium | stated difference |',
    '|---|---|---|---|---|', ...rows, ''].join('\n'));
  await t.test('HLS: "maybe" under both names, as in Chromium', () => {
    for (const type of HLS_TYPES) {
      assert.equal(seen.types.lumaro.canPlayType[type], 'maybe', type);
      assert.equal(seen.types.chromium.canPlayType[type], 'maybe', `${type} in Chromium`);
    }
  });
  await t.test('every other type: the same yes or no, or the stated difference', () => {
    assert.deepEqual(mismatches, []);
  });
  // Without a network of its own, the web process fetches the playlist and
  // segments through the engine's loader, as every other request.
  await t.test('every web process has the engine\'s HLS on, inside its sandbox, with no network of its own', () => {
    assert.ok(seen.webProcesses.length, 'a web process seen');
    for (const process of seen.webProcesses) {
      assert.equal(process.hls, `${HLS_VARIABLE}=1`, JSON.stringify(process));
      assert.equal(process.seccomp, 2, JSON.stringify(process));
      assert.notEqual(process.network, seen.program, `its network namespace: ${JSON.stringify(process)}`);
    }
  });
  await t.test('the native element plays the live window, then a second channel', () => assertPlaysLikeChromium(seen.native));
});

test('the native element plays the live window, then a second channel; sound server: pulseaudio', async (t) => {
  assertPlaysLikeChromium((await compare(t, { sound: 'pulseaudio' })).native);
});

test(`the user's own ${HLS_VARIABLE}=0 stays: no native HLS, and the page hears so`, async (t) => {
  const { types, native } = await compare(t, { sound: 'none', env: { [HLS_VARIABLE]: '0' } });
  for (const type of HLS_TYPES) assert.equal(types.lumaro.canPlayType[type], '', type);
  assert.ok(native.chromium.ok, `the page itself fails in Chromium: ${native.chromium.failure}`);
  assert.match(native.lumaro.failure ?? 'plays', /awaited the first channel to start; saw .*MediaError 4/);
});
