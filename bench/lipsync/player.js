// The flash-and-beep stream through hls.js, as sites play HLS: muted at
// first, as autoplay allows, and with sound from the viewer's click on.
'use strict';

const video = document.querySelector('video');

function report(kind, data) {
  fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind, data }) })
    .catch(() => {});
}

const hls = new Hls();
hls.on(Hls.Events.ERROR, (event, data) => {
  if (data.fatal) report('error', `${data.type}: ${data.details}`);
});
hls.loadSource('stream/index.m3u8');
hls.attachMedia(video);
video.play().catch((error) => report('error', String(error)));

document.addEventListener('click', () => {
  video.muted = false;
  video.play().catch((error) => report('error', String(error)));
});

setInterval(() => report('playback', {
  at: performance.now(), currentTime: video.currentTime, muted: video.muted, paused: video.paused,
  readyState: video.readyState,
}), 250);
