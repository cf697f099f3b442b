// A live channel for the mirror server's site handlers: 2 s MPEG-TS
// segments (video and sound) whose timestamps start at 1000 s, in a window
// of four that moves on one segment every 2 s from the first request of the
// playlist, /tvz10/live/index.m3u8; past the last segment it starts again
// after a discontinuity. Segments are /tvz10/live/SEQUENCE.ts.
// `faults` names sequences whose first requests fail: the first in the
// list of each is cut off without an answer, the next gets `status`.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

export const SEGMENT_SECONDS = 2;
const SEGMENTS = 8;
const WINDOW = 4;

// The channel's segments in `folder`, made by Debian's ffmpeg.
export function makeChannel(folder) {
  mkdirSync(folder, { recursive: true });
  const seconds = String(SEGMENTS * SEGMENT_SECONDS);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=640x360:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '50', '-keyint_min', '50', '-sc_threshold', '0',
    '-c:a', 'aac', '-output_ts_offset', '1000',
    '-f', 'hls', '-hls_time', String(SEGMENT_SECONDS), '-hls_playlist_type', 'vod',
    '-hls_segment_filename', join(folder, 'seg-%d.ts'), join(folder, 'vod.m3u8')]);
}

// The handler for the channel in `folder`; faults: { SEQUENCE: [status, …] },
// 0 for a connection cut off.
export function channel(folder, faults = {}) {
  let started = null;
  const pending = Object.fromEntries(Object.entries(faults).map(([sequence, list]) => [sequence, [...list]]));
  return (url, request, response) => {
    if (url.pathname === '/tvz10/live/index.m3u8') {
      started ??= Date.now();
      const first = Math.floor((Date.now() - started) / (SEGMENT_SECONDS * 1000));
      const lines = ['#EXTM3U', '#EXT-X-VERSION:3', `#EXT-X-TARGETDURATION:${SEGMENT_SECONDS}`,
        `#EXT-X-MEDIA-SEQUENCE:${first}`, `#EXT-X-DISCONTINUITY-SEQUENCE:${Math.floor(first / SEGMENTS)}`];
      for (let sequence = first; sequence < first + WINDOW; sequence++) {
        if (sequence > first && sequence % SEGMENTS === 0) lines.push('#EXT-X-DISCONTINUITY');
        lines.push(`#EXTINF:${SEGMENT_SECONDS}.000,`, `${sequence}.ts`);
      }
      response.writeHead(200, { 'Content-Type': 'application/vnd.apple.mpegurl', 'Cache-Control': 'no-store' });
      response.end(`${lines.join('\n')}\n`);
      return true;
    }
    const [, sequence] = /^\/tvz10\/live\/(\d+)\.ts$/.exec(url.pathname) ?? [];
    if (sequence === undefined) return false;
    const fault = pending[sequence]?.shift();
    if (fault === 0) {
      request.socket.destroy();
    } else if (fault) {
      response.writeHead(fault, { 'Content-Length': '0' });
      response.end();
    } else {
      const body = readFileSync(join(folder, `seg-${Number(sequence) % SEGMENTS}.ts`));
      response.writeHead(200, { 'Content-Type': 'video/mp2t', 'Content-Length': body.length, 'Cache-Control': 'no-store' });
      response.end(body);
    }
    return true;
  };
}
