// A live-stream player in miniature: Media Source Extensions fed with the
// fragmented MP4 segments of stream/, each appended when a live feed would
// publish it, and a report every second of what the video element sees.
'use strict';

const LEAD_SEGMENTS = 2;  // already published when the player joins
const video = document.querySelector('video');
const startedAt = performance.now();
let callbacks = 0;
let presentedFrames = 0;

function report(kind, data) {
  fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind, data }) })
    .catch(() => {});
}

function countFrames() {
  if (!video.requestVideoFrameCallback) return;
  video.requestVideoFrameCallback(function frame(now, metadata) {
    callbacks++;
    presentedFrames = metadata.presentedFrames;
    video.requestVideoFrameCallback(frame);
  });
}

function appended(buffer, data) {
  return new Promise((resolve, reject) => {
    buffer.addEventListener('updateend', resolve, { once: true });
    buffer.addEventListener('error', () => reject(new Error('append failed')), { once: true });
    buffer.appendBuffer(data);
  });
}

const fetched = (name) => fetch(`stream/${name}`).then((response) => {
  if (!response.ok) throw new Error(`${name}: ${response.status}`);
  return response.arrayBuffer();
});
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function play() {
  const stream = await (await fetch('stream/stream.json')).json();
  if (!MediaSource.isTypeSupported(stream.type)) throw new Error(`unsupported: ${stream.type}`);
  const source = new MediaSource();
  video.src = URL.createObjectURL(source);
  await new Promise((resolve) => source.addEventListener('sourceopen', resolve, { once: true }));
  const buffer = source.addSourceBuffer(stream.type);
  await appended(buffer, await fetched(stream.init));
  countFrames();
  video.play().catch((error) => report('error', String(error)));
  for (const [i, name] of stream.segments.entries()) {
    const publishedAt = (i - LEAD_SEGMENTS + 1) * stream.segmentSeconds * 1000;
    const wait = publishedAt - (performance.now() - startedAt);
    if (wait > 0) await sleep(wait);
    await appended(buffer, await fetched(name));
  }
  source.endOfStream();
}

setInterval(() => {
  const quality = video.getVideoPlaybackQuality();
  report('playback', {
    at: performance.now(),
    currentTime: video.currentTime,
    totalFrames: quality.totalVideoFrames,
    droppedFrames: quality.droppedVideoFrames,
    callbacks,
    presentedFrames,
    readyState: video.readyState,
    width: video.videoWidth,
    height: video.videoHeight,
    // The page's viewport and the video element in it, in CSS pixels.
    viewport: [innerWidth, innerHeight, devicePixelRatio],
    element: [video.clientWidth, video.clientHeight],
  });
}, 1000);

play().catch((error) => report('error', String(error)));
