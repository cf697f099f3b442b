// Test streams for the playback course, made with Debian's ffmpeg on first
// use and kept in a cache folder: H.264 High and AAC-LC in fragmented MP4,
// one init segment and 2 s media segments, as a live HLS or DASH feed has.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const SEGMENT_SECONDS = 2;
export const DURATION_SECONDS = 60;
export const FRAME_RATE = 30;

// Bit rates of a typical IPTV channel at these sizes.
export const STREAMS = [
  { name: '720p30', width: 1280, height: 720, level: '3.1', videoRate: '3M' },
  { name: '1080p30', width: 1920, height: 1080, level: '4.0', videoRate: '6M' },
];

// RFC 6381 name of H.264 High (0x64) at the stream's level, e.g. avc1.64001f.
function codecs(stream) {
  const level = Math.round(Number(stream.level) * 10).toString(16).padStart(2, '0');
  return `avc1.6400${level},mp4a.40.2`;
}

// The folder of one stream: init.mp4, seg-NN.m4s and stream.json, the
// page's description of it. Made once per cache folder.
export function makeStream(cache, stream) {
  const dir = join(cache, `${stream.name}-${DURATION_SECONDS}s`);
  if (existsSync(join(dir, 'stream.json'))) return dir;
  const partial = `${dir}.partial-${process.pid}`;
  rmSync(partial, { recursive: true, force: true });
  mkdirSync(partial, { recursive: true });
  const keyframes = String(FRAME_RATE * SEGMENT_SECONDS);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=${stream.width}x${stream.height}:rate=${FRAME_RATE}`,
    '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000',
    '-t', String(DURATION_SECONDS), '-map', '0:v', '-map', '1:a',
    '-c:v', 'libx264', '-profile:v', 'high', '-level', stream.level, '-preset', 'veryfast',
    '-b:v', stream.videoRate, '-maxrate', stream.videoRate, '-bufsize', stream.videoRate, '-pix_fmt', 'yuv420p',
    '-g', keyframes, '-keyint_min', keyframes, '-sc_threshold', '0',
    '-c:a', 'aac', '-b:a', '128k', '-ac', '2',
    '-f', 'hls', '-hls_time', String(SEGMENT_SECONDS), '-hls_playlist_type', 'vod', '-hls_segment_type', 'fmp4',
    '-hls_fmp4_init_filename', 'init.mp4', '-hls_segment_filename', join(partial, 'seg-%02d.m4s'),
    join(partial, 'index.m3u8')], { stdio: ['ignore', 'ignore', 'inherit'] });
  const segments = readdirSync(partial).filter((name) => name.endsWith('.m4s')).sort();
  writeFileSync(join(partial, 'stream.json'), JSON.stringify({
    name: stream.name, width: stream.width, height: stream.height, frameRate: FRAME_RATE,
    segmentSeconds: SEGMENT_SECONDS, type: `video/mp4; codecs="${codecs(stream)}"`, init: 'init.mp4', segments,
  }));
  renameSync(partial, dir);
  return dir;
}
