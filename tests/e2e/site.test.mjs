// The site window: open_site from a bundle page, the hidden window, its
// reload and reveal, the watchdog, and what the remote site may not do.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { activeWindow, closeWindow, findWindows, geometry } from './lib/display.mjs';
import { FIXTURE, startScenario } from './lib/harness.mjs';

const PREFIX = 'invalid args `url` for command `open_site`: ';
const MISSING = `${PREFIX}command open_site missing required key url`;

// The player page reports its size once visible, and tries the host bridge.
const SITE_SCRIPT = `(function () {
  function report(kind, data) {
    fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: kind, data: data }) });
  }
  function size() { report('site-visible', { width: innerWidth, height: innerHeight }); }
  if (document.visibilityState === 'visible') size();
  else document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible') size();
  });
  if (window.__HOST_BRIDGE__) {
    __HOST_BRIDGE__.invoke('open_site', { url: 'http://other.test/tvz10/' }).then(
      function (value) { report('site-invoke', { ok: true, value: value }); },
      function (error) { report('site-invoke', { ok: false, error: error }); });
  }
})();`;

const results = (scenario) => scenario.reports().filter((r) => r.kind === 'result')
  .map((r) => r.data.outcome);
const siteLoads = (scenario, host = 'site.test') =>
  scenario.requests((r) => r.host === host && r.path === '/tvz10/');
const lumaroWindows = (scenario, visible) => findWindows(scenario.display, 'Lumaro', { visible });

async function launchWithSteps(steps, { site = {}, trustTestAuthority = false, env = {} } = {}) {
  const scenario = await startScenario({
    steps, site: { script: SITE_SCRIPT, ...site },
    extraHosts: { 'site.test': '127.0.0.1', 'other.test': '127.0.0.1', 'down.test': '127.0.9.9' },
  });
  const run = scenario.launch(FIXTURE, { trustTestAuthority, env });
  return { scenario, run };
}

test('open_site: null at once, hidden window, loaded twice, then shown focused and the splash gone', async (t) => {
  const { scenario, run } = await launchWithSteps([
    { cmd: 'open_site', args: { url: 42 } },
    { cmd: 'open_site', args: {} },
    { cmd: 'open_site', args: ['http://site.test/tvz10/'] },
    { cmd: 'open_site', args: { url: 'site.test' } },
    { cmd: 'open_site', bytes: [104, 116] },
    { cmd: 'Open_site', args: { url: 'http://site.test/tvz10/' } },
    { cmd: 'core:app|app_hide' },
    { cmd: 'core:app|version' },
    { cmd: 'open_site', args: { url: 'http://site.test/tvz10/' } },
    { cmd: 'open_site', args: { url: 'http://other.test/tvz10/' } },
    { cmd: 'open_site', noArgs: true },
  ], { site: { delayMs: 1500 } });
  t.after(() => scenario.close());

  await scenario.waitFor('every step', () => scenario.reports().some((r) => r.kind === 'done'), 30000);
  assert.deepEqual(results(scenario), [
    { ok: false, type: 'string', error: `${PREFIX}[json.exception.type_error.302] type must be string, but is number` },
    { ok: false, type: 'string', error: MISSING },
    { ok: false, type: 'string', error: MISSING },
    { ok: false, type: 'string', error: 'relative URL without a base' },
    { ok: false, type: 'string', error: `${PREFIX}command open_site expected a value for key url but the IPC call used a bytes payload` },
    { ok: false, type: 'string', error: 'Command Open_site not found' },
    { ok: false, type: 'string', error: 'Command core:app|app_hide not allowed by ACL' },
    { ok: true, value: '1.0.0' },
    { ok: true, value: null },
    { ok: true, value: null },
    { ok: false, type: 'string', error: MISSING },
  ]);
  // The answer came before the site could load (it answers after 1.5 s).
  assert.equal(siteLoads(scenario).length <= 1 && !scenario.reports().some((r) => r.kind === 'site-visible'), true);
  assert.equal(lumaroWindows(scenario, false).length, 2, 'splash and the hidden site window');
  assert.equal(lumaroWindows(scenario, true).length, 1, 'only the splash is visible');

  await scenario.waitFor('the reveal', () => scenario.reports().some((r) => r.kind === 'site-visible'), 20000);
  assert.equal(siteLoads(scenario).length, 2, 'the load and its reload');
  assert.equal(siteLoads(scenario, 'other.test').length, 0, 'a repeated open_site changed nothing');
  const [visible] = scenario.reports().filter((r) => r.kind === 'site-visible');
  assert.deepEqual(visible.data, { width: 1280, height: 800 });
  await scenario.waitFor('the splash to close', () => lumaroWindows(scenario, false).length === 1);
  const [site] = lumaroWindows(scenario, true);
  assert.equal(activeWindow(scenario.display), site, 'the site window has the focus');
  const box = geometry(scenario.display, site);
  assert.ok(box.width >= 1280 && box.height >= 800, JSON.stringify(box));
  // The user cannot make it smaller than 960 x 600 (plus its title bar).
  scenario.display.x('xdotool', ['windowsize', String(site), '500', '300']);
  const shrunk = await scenario.waitFor('the window to shrink', (see) => {
    const now = geometry(scenario.display, site);
    see(now);
    return now.width < box.width ? now : null;
  });
  assert.ok(shrunk.width >= 960 && shrunk.width < box.width && shrunk.height >= 600, JSON.stringify(shrunk));

  // The remote site has no access to any host command.
  await scenario.waitFor('the site page to try the bridge', () =>
    scenario.reports().some((r) => r.kind === 'site-invoke'));
  for (const attempt of scenario.reports().filter((r) => r.kind === 'site-invoke')) {
    assert.deepEqual(attempt.data, { ok: false, error: 'Command open_site not allowed by ACL' });
  }

  assert.equal(run.child.exitCode, null, 'the site window keeps the program running');
  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});

test('a site that is down is revealed showing the engine error page', async (t) => {
  const { scenario, run } = await launchWithSteps([{ cmd: 'open_site', args: { url: 'http://down.test/tvz10/' } }]);
  t.after(() => scenario.close());
  await scenario.waitFor('the answer', () => results(scenario).length === 1, 30000);
  assert.deepEqual(results(scenario), [{ ok: true, value: null }]);
  await scenario.waitFor('the reveal', () => lumaroWindows(scenario, false).length === 1
    && lumaroWindows(scenario, true).length === 1, 20000);
  const [site] = lumaroWindows(scenario, true);
  assert.ok(geometry(scenario.display, site).width >= 1280);
  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});

test('a site that never finishes loading is revealed by the watchdog, even with the splash closed by hand', async (t) => {
  const { scenario, run } = await launchWithSteps([{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/' } }],
    { site: { hang: true } });
  t.after(() => scenario.close());
  await scenario.waitFor('the answer', () => results(scenario).length === 1, 30000);
  const answered = Date.now();
  const [splash] = lumaroWindows(scenario, true);
  closeWindow(scenario.display, splash);
  await scenario.waitFor('the splash to close, the hidden site window staying',
    () => lumaroWindows(scenario, true).length === 0 && lumaroWindows(scenario, false).length === 1);
  assert.equal(run.child.exitCode, null, 'and keeps the program running');

  await scenario.waitFor('the watchdog', () => lumaroWindows(scenario, true).length === 1, 15000);
  assert.ok(Date.now() - answered > 8000, 'not revealed before the watchdog fired');
  const [site] = lumaroWindows(scenario, true);
  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});

test('an https site opens like any other, and its http requests are not blocked or upgraded', async (t) => {
  const { scenario, run } = await launchWithSteps([{ cmd: 'open_site', args: { url: 'https://site.test/tvz10/' } }],
    { trustTestAuthority: true });
  t.after(() => scenario.close());
  await scenario.waitFor('the reveal', () => scenario.reports().some((r) => r.kind === 'site-visible'), 20000);
  const loads = scenario.requests((r) => r.host === 'site.test' && r.path === '/tvz10/');
  assert.deepEqual(loads.map((r) => r.scheme), ['https', 'https']);
  // The page's report went to http://control.test from an https page: mixed
  // content that the player's http streams depend on.
  const report = scenario.requests((r) => r.host === 'control.test' && r.path === '/report'
    && r.body?.includes('site-visible'));
  assert.equal(report[0].scheme, 'http');
  const [site] = lumaroWindows(scenario, true);
  closeWindow(scenario.display, site);
  assert.equal((await run.ended()).code, 0);
});

// A video that plays frames drawn on a canvas, paused for a moment after
// 15 frame callbacks, and its frame callbacks: how many ran, how many frames
// the element rendered meanwhile, whether each callback saw a later frame
// than the one before, and whether one cancelled at once ever ran.
const VIDEO_SCRIPT = `(function () {
  var canvas = document.createElement('canvas');
  canvas.width = 64; canvas.height = 36;
  var paint = canvas.getContext('2d'), hue = 0;
  setInterval(function () { paint.fillStyle = 'hsl(' + (hue += 15) + ',80%,50%)'; paint.fillRect(0, 0, 64, 36); }, 33);
  var video = document.createElement('video');
  video.muted = true;
  document.body.appendChild(video);
  video.srcObject = canvas.captureStream(30);
  video.play();
  var callbacks = 0, last = -1, ordered = true, cancelledRan = false;
  video.cancelVideoFrameCallback(video.requestVideoFrameCallback(function () { cancelledRan = true; }));
  video.requestVideoFrameCallback(function frame(now, metadata) {
    if (++callbacks === 15) {
      video.pause();
      setTimeout(function () { video.play(); }, 300);
    }
    if (metadata.presentedFrames <= last) ordered = false;
    last = metadata.presentedFrames;
    video.requestVideoFrameCallback(frame);
  });
  setInterval(function () {
    fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: 'frames', data: {
      callbacks: callbacks, rendered: video.getVideoPlaybackQuality().totalVideoFrames, ordered: ordered,
      cancelledRan: cancelledRan } }) });
  }, 200);
})();`;

const SOFTWARE_GL = /llvmpipe|softpipe|swrast|software rasterizer/i;

test('where GL is a software rasteriser the site window composites in software, and its video frame callbacks fire once a frame, also after a pause', async (t) => {
  const { scenario, run } = await launchWithSteps([{ cmd: 'open_site', args: { url: 'http://site.test/tvz10/' } }],
    { site: { script: VIDEO_SCRIPT }, env: { G_MESSAGES_DEBUG: 'lumaro' } });
  t.after(() => scenario.close());

  const frames = () => scenario.reports().filter((r) => r.kind === 'frames').map((r) => r.data);
  await scenario.waitFor('frame callbacks', () => frames().some((f) => f.callbacks >= 30), 30000);
  const renderer = /GL renderer: "(.*)"/.exec(run.stderr)?.[1];
  assert.ok(renderer !== undefined, run.stderr);
  if (!SOFTWARE_GL.test(renderer)) return t.skip(`this machine's GL is a GPU's: ${renderer}`);
  assert.match(run.stderr, /main: compositing in software/);
  assert.match(run.stderr, /splash: compositing in software/);
  for (const f of frames()) {
    assert.ok(f.ordered, 'every callback saw a later frame');
    assert.ok(!f.cancelledRan, 'a cancelled callback never ran');
    // Not one per animation frame: at most one per frame rendered (until the
    // pause, after which the engine counts the frames again from 0).
    if (f.callbacks < 15) assert.ok(f.callbacks <= f.rendered, JSON.stringify(f));
  }
});
