// The player tests' streams, made by Debian's ffmpeg from its test pattern
// and a tone: 16 one-second segments of H.264 (Main, level 3.0) and AAC-LC,
// as HLS in MPEG-TS and in fragmented MP4, a master playlist with two
// levels, two audio renditions and WebVTT subtitles, DASH with two levels,
// and one MPEG-TS file for a player that reads the transport stream itself.
// The live window (live.mjs) reuses the TS segments.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const SEGMENTS = 16;
export const SEGMENT_SECONDS = 1;
const RATE = 25;
const SECONDS = String(SEGMENTS * SEGMENT_SECONDS);

const pattern = (size) => ['-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=${RATE}:duration=${SECONDS}`];
const tone = (hz) => ['-f', 'lavfi', '-i', `sine=frequency=${hz}:sample_rate=48000:duration=${SECONDS}`];
const H264 = ['-c:v', 'libx264', '-profile:v', 'main', '-level', '3.0', '-preset', 'veryfast', '-pix_fmt', 'yuv420p',
  '-g', String(RATE * SEGMENT_SECONDS), '-keyint_min', String(RATE * SEGMENT_SECONDS), '-sc_threshold', '0'];
const AAC = ['-c:a', 'aac', '-b:a', '96k', '-ac', '2'];
const hls = (dir, type) => ['-f', 'hls', '-hls_time', String(SEGMENT_SECONDS), '-hls_playlist_type', 'vod',
  ...(type === 'fmp4' ? ['-hls_segment_type', 'fmp4', '-hls_fmp4_init_filename', 'init.mp4'] : []),
  '-hls_segment_filename', join(dir, type === 'fmp4' ? 'seg-%02d.m4s' : 'seg-%02d.ts'), join(dir, 'index.m3u8')];

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args],
    { stdio: ['ignore', 'ignore', 'pipe'] });
}

function folder(root, name) {
  const dir = join(root, name);
  mkdirSync(dir, { recursive: true });
  return dir;
}

const cueTime = (s) => `00:${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}.000`;

// Writes every stream under `root`; the paths below it are the streams' addresses.
export function makeMedia(root) {
  const both = (size, hz) => [...pattern(size), ...tone(hz), '-map', '0:v', '-map', '1:a', ...H264, ...AAC];
  ffmpeg([...both('640x360', 440), ...hls(folder(root, 'ts'), 'ts')]);
  ffmpeg([...both('640x360', 440), ...hls(folder(root, 'fmp4'), 'fmp4')]);
  ffmpeg([...both('640x360', 440), '-f', 'mpegts', join(folder(root, 'mpegts'), 'stream.ts')]);

  const master = folder(root, 'master');
  for (const [name, size] of [['v360', '640x360'], ['v180', '320x180']]) {
    ffmpeg([...pattern(size), '-map', '0:v', ...H264, ...hls(folder(master, name), 'fmp4')]);
  }
  for (const [name, hz] of [['a-en', 440], ['a-de', 660]]) {
    ffmpeg([...tone(hz), '-map', '0:a', ...AAC, ...hls(folder(master, name), 'fmp4')]);
  }
  const cues = Array.from({ length: 120 }, (_, i) => `${cueTime(i)} --> ${cueTime(i + 1)}\nCue ${i}\n`);
  writeFileSync(join(folder(master, 'subs'), 'cues.vtt'), `WEBVTT\n\n${cues.join('\n')}`);
  writeFileSync(join(master, 'subs/index.m3u8'), ['#EXTM3U', '#EXT-X-VERSION:3', `#EXT-X-TARGETDURATION:${SECONDS}`,
    '#EXT-X-PLAYLIST-TYPE:VOD', `#EXTINF:${SECONDS}.0,`, 'cues.vtt', '#EXT-X-ENDLIST', ''].join('\n'));
  const codecs = 'avc1.4d401e,mp4a.40.2';
  writeFileSync(join(master, 'index.m3u8'), ['#EXTM3U', '#EXT-X-VERSION:6', '#EXT-X-INDEPENDENT-SEGMENTS',
    '#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",LANGUAGE="en",NAME="English",DEFAULT=YES,AUTOSELECT=YES,CHANNELS="2",URI="a-en/index.m3u8"',
    '#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",LANGUAGE="de",NAME="Deutsch",DEFAULT=NO,AUTOSELECT=YES,CHANNELS="2",URI="a-de/index.m3u8"',
    '#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",LANGUAGE="en",NAME="English",DEFAULT=YES,AUTOSELECT=YES,URI="subs/index.m3u8"',
    `#EXT-X-STREAM-INF:BANDWIDTH=1200000,RESOLUTION=640x360,FRAME-RATE=${RATE},CODECS="${codecs}",AUDIO="aud",SUBTITLES="subs"`,
    'v360/index.m3u8',
    `#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x180,FRAME-RATE=${RATE},CODECS="${codecs}",AUDIO="aud",SUBTITLES="subs"`,
    'v180/index.m3u8', ''].join('\n'));

  ffmpeg([...pattern('640x360'), ...tone(440), '-filter_complex', '[0:v]split=2[big][in];[in]scale=320:180[small]',
    '-map', '[big]', '-map', '[small]', '-map', '1:a', ...H264, ...AAC,
    '-f', 'dash', '-seg_duration', String(SEGMENT_SECONDS), '-use_template', '1', '-use_timeline', '1',
    '-adaptation_sets', 'id=0,streams=v id=1,streams=a', join(folder(root, 'dash'), 'manifest.mpd')]);
}
