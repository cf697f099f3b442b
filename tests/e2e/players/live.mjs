// A live HLS feed with a sliding window over the TS stream's segments, for
// the mirror server's site handlers: /tvz10/live/SESSION/index.m3u8 starts
// its clock at its first request and moves on one segment a segment's time.
// Past the last segment it starts again after a discontinuity.
import { SEGMENTS, SEGMENT_SECONDS } from './media.mjs';

const LIVE_PATH = /^\/tvz10\/live\/([\w-]+)\/index\.m3u8$/;
const WINDOW = 4;
const started = new Map();  // session -> time of its first request

export function answer(url, request, response) {
  const [, session] = LIVE_PATH.exec(url.pathname) ?? [];
  if (!session) return false;
  if (!started.has(session)) started.set(session, Date.now());
  const first = Math.floor((Date.now() - started.get(session)) / (SEGMENT_SECONDS * 1000));
  const lines = ['#EXTM3U', '#EXT-X-VERSION:3', `#EXT-X-TARGETDURATION:${SEGMENT_SECONDS}`,
    `#EXT-X-MEDIA-SEQUENCE:${first}`, `#EXT-X-DISCONTINUITY-SEQUENCE:${Math.floor(first / SEGMENTS)}`];
  for (let sequence = first; sequence < first + WINDOW; sequence++) {
    if (sequence > first && sequence % SEGMENTS === 0) lines.push('#EXT-X-DISCONTINUITY');
    lines.push(`#EXTINF:${SEGMENT_SECONDS}.000,`, `/tvz10/media/ts/seg-${String(sequence % SEGMENTS).padStart(2, '0')}.ts`);
  }
  response.writeHead(200, { 'Content-Type': 'application/vnd.apple.mpegurl', 'Cache-Control': 'no-store',
    'Access-Control-Allow-Origin': '*' });
  response.end(`${lines.join('\n')}\n`);
  return true;
}
