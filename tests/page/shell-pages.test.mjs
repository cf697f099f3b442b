// The window shell's own page code (src/window_shell/pages/) as pages in
// headless Chromium: the bridge, the first-paint report, the frame-callback
// script, the media-source mend and the shell's own page (stopped player,
// dead ends). The engine's side of each (the message
// channels, a view without requestVideoFrameCallback) is stood in for by a
// script that runs first.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import * as acorn from 'acorn';
import { launchChromium } from './browser.mjs';
import { scaled, timeFactor } from '../e2e/lib/display.mjs';

const pages = new URL('../../src/window_shell/pages/', import.meta.url);
const read = (name) => readFileSync(new URL(name, pages), 'utf8');
const SCRIPTS = ['bridge.js', 'frame_callbacks.js', 'media_source.js', 'paint.js'];

test('every script is one function called at once, and parses as a classic script', () => {
  for (const name of SCRIPTS) {
    const program = acorn.parse(read(name), { ecmaVersion: 2020, sourceType: 'script' });
    assert.equal(program.body.length, 1, name);
    assert.equal(program.body[0].expression.type, 'CallExpression', name);
  }
});

describe('the shell pages in Chromium', { timeout: 90_000 }, () => {
  let browser;
  before(async () => { browser = await launchChromium({ args: ['--js-flags=--expose-gc'] }); });
  after(async () => { await browser?.close(); });

  // A page at http://page.test/ (answered by the test itself) with these
  // scripts before the document's own, in order.
  async function open(scripts, { body = '', locale } = {}) {
    const context = await browser.newContext({ locale });
    for (const content of scripts) await context.addInitScript({ content });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.route('http://page.test/**', (route) => route.fulfill({
      contentType: 'text/html', body: `<!DOCTYPE html><html><body>${body}</body></html>`,
    }));
    await page.goto('http://page.test/');
    return { context, page, errors };
  }

  describe('the bridge', () => {
    // The engine's reply channel: it records each posted body and answers
    // what window.__answer gives for the parsed message.
    const CHANNEL = `window.__posted = [];
      window.__answer = function () { return { ok: true, value: null }; };
      window.webkit = { messageHandlers: { lumaro: { postMessage: function (body) {
        window.__posted.push(body);
        return Promise.resolve(window.__answer(JSON.parse(body)));
      } } } };`;
    const bridge = read('bridge.js').replace('__BRIDGE_HANDLER__', 'lumaro');

    test('posts each request as one JSON text and settles with the host\'s answer', async () => {
      const { context, page } = await open([CHANNEL, bridge]);
      const outcomes = await page.evaluate(async () => {
        window.__answer = (message) => (message.cmd === 'refused'
          ? { ok: false, error: 'Command refused not allowed by ACL' }
          : message.cmd === 'silent' ? null : { ok: true, value: { echo: message } });
        const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));
        const cyclic = {};
        cyclic.self = cyclic;
        const bridge = window.__HOST_BRIDGE__;
        return {
          args: await settle(bridge.invoke('open_site', { url: 'http://a.test/' })),
          none: await settle(bridge.invoke('core:app|name')),
          view: await settle(bridge.invoke('bytes', new Uint8Array([1, 2, 3, 4]).subarray(1, 3))),
          buffer: await settle(bridge.invoke('bytes', new Uint8Array([7, 8]).buffer)),
          refused: await settle(bridge.invoke('refused', {})),
          silent: await settle(bridge.invoke('silent', {})),
          cyclic: await settle(bridge.invoke('cyclic', cyclic)),
          posted: window.__posted.length,
        };
      });
      assert.deepEqual(outcomes.args, { value: { echo: { cmd: 'open_site', args: { url: 'http://a.test/' } } } });
      assert.deepEqual(outcomes.none, { value: { echo: { cmd: 'core:app|name', args: {} } } });
      assert.deepEqual(outcomes.view, { value: { echo: { cmd: 'bytes', bytes: [2, 3] } } });
      assert.deepEqual(outcomes.buffer, { value: { echo: { cmd: 'bytes', bytes: [7, 8] } } });
      assert.deepEqual(outcomes.refused, { error: 'Command refused not allowed by ACL' });
      assert.deepEqual(outcomes.silent, { error: 'no answer from the host' });
      assert.match(outcomes.cyclic.error, /TypeError.*circular/i);
      assert.equal(outcomes.posted, 6, 'a message that is no JSON text is never posted');
      await context.close();
    });

    test('the page can neither replace nor remove it, and a second copy keeps the first', async () => {
      const { context, page } = await open([CHANNEL, bridge, bridge]);
      const state = await page.evaluate(() => {
        const first = window.__HOST_BRIDGE__;
        try { window.__HOST_BRIDGE__ = { invoke: () => 'page' }; } catch { /* sloppy mode ignores it */ }
        try { delete window.__HOST_BRIDGE__; } catch { /* likewise */ }
        try { first.invoke = () => 'page'; } catch { /* frozen */ }
        return { same: window.__HOST_BRIDGE__ === first, frozen: Object.isFrozen(first),
          invoke: typeof window.__HOST_BRIDGE__.invoke, own: first.invoke.toString().includes('JSON.stringify') };
      });
      assert.deepEqual(state, { same: true, frozen: true, invoke: 'function', own: true });
      await context.close();
    });

    test('without the engine\'s channel there is no bridge', async () => {
      const { context, page, errors } = await open([bridge]);
      assert.equal(await page.evaluate(() => typeof window.__HOST_BRIDGE__), 'undefined');
      assert.deepEqual(errors, []);
      await context.close();
    });
  });

  describe('the first-paint report', () => {
    // Counts animation frames from the load event on, and records each
    // report with the count at its time.
    const WATCH = `window.__reports = []; window.__frames = -1;
      addEventListener('load', function () {
        window.__frames = 0;
        (function count() { requestAnimationFrame(function () { window.__frames++; count(); }); })();
      });
      window.webkit = { messageHandlers: { painted: { postMessage: function () {
        window.__reports.push(window.__frames);
      } } } };`;

    test('reports once, from the second animation frame after the load', async () => {
      // Injected before the document's scripts: it waits for the load.
      const early = await open([WATCH, read('paint.js')]);
      await early.page.waitForFunction(() => window.__frames >= 5);
      const reports = await early.page.evaluate(() => window.__reports);
      assert.equal(reports.length, 1, `reports at frames ${reports}`);
      assert.ok(reports[0] >= 1, `reported at animation frame ${reports[0]} after the load`);
      await early.context.close();

      // Injected into a document that has loaded: it starts at once.
      const late = await open([WATCH]);
      await late.page.waitForFunction(() => window.__frames >= 1);
      await late.page.evaluate(read('paint.js'));
      await late.page.waitForFunction(() => window.__reports.length > 0);
      await late.page.waitForFunction(() => window.__frames >= 8);
      assert.equal((await late.page.evaluate(() => window.__reports)).length, 1);
      await late.context.close();
    });
  });

  describe('the frame-callback script', () => {
    const script = read('frame_callbacks.js');
    // A view whose engine has no requestVideoFrameCallback, as the backend
    // makes those that composite in software.
    const WITHOUT_NATIVE = `delete HTMLVideoElement.prototype.requestVideoFrameCallback;
      delete HTMLVideoElement.prototype.cancelVideoFrameCallback;`;
    // Waits until `test` holds in the page, within a limit for a quiet
    // machine that the harness's time factor raises (a video's first frames
    // come late on busy cores); a failure names what was awaited and what
    // `seen`, an expression evaluated in the page, found.
    async function pageWait(page, what, test, ms, seen) {
      try {
        await page.waitForFunction(test, null, { timeout: scaled(ms) });
      } catch (error) {
        const found = await page.evaluate(seen).catch((failure) => `(the page did not answer: ${failure.message})`);
        throw new Error(`awaited ${what} (limit ${ms} ms × time factor ${timeFactor()}); saw ${found}`, { cause: error });
      }
    }
    // An expression: the state of the video `name` names, for a failure.
    const videoState = (name) => `'paused ' + ${name}.paused + ', readyState ' + ${name}.readyState
      + ', currentTime ' + ${name}.currentTime + ', frames rendered '
      + ${name}.getVideoPlaybackQuality().totalVideoFrames`;

    test('leaves an engine\'s own requestVideoFrameCallback in place', async () => {
      const { context, page } = await open([
        'window.__native = [HTMLVideoElement.prototype.requestVideoFrameCallback, HTMLVideoElement.prototype.cancelVideoFrameCallback];',
        script]);
      assert.ok(await page.evaluate(() => typeof window.__native[0] === 'function'
        && HTMLVideoElement.prototype.requestVideoFrameCallback === window.__native[0]
        && HTMLVideoElement.prototype.cancelVideoFrameCallback === window.__native[1]));
      await context.close();
    });

    test('calls each waiting callback once for a new frame, with the video and later frames each time', async () => {
      const { context, page, errors } = await open([WITHOUT_NATIVE, script]);
      await page.evaluate(() => {
        const canvas = document.createElement('canvas');
        canvas.width = 64; canvas.height = 36;
        const paint = canvas.getContext('2d');
        let hue = 0;
        setInterval(() => { paint.fillStyle = `hsl(${hue += 15},80%,50%)`; paint.fillRect(0, 0, 64, 36); }, 33);
        const video = document.createElement('video');
        video.muted = true;
        document.body.appendChild(video);
        video.srcObject = canvas.captureStream(30);
        video.play();
        const seen = { calls: [], cancelledRan: false };
        window.__video = video;
        window.__seen = seen;
        video.cancelVideoFrameCallback(video.requestVideoFrameCallback(() => { seen.cancelledRan = true; }));
        video.requestVideoFrameCallback(() => { throw new Error('a failing callback'); });
        video.requestVideoFrameCallback(function frame(now, metadata) {
          seen.calls.push({ self: this === video, frames: metadata.presentedFrames, width: metadata.width,
            rendered: video.getVideoPlaybackQuality().totalVideoFrames });
          if (seen.calls.length < 10) video.requestVideoFrameCallback(frame);
        });
      });
      await pageWait(page, 'ten frame callbacks', () => window.__seen.calls.length >= 10, 10_000,
        `window.__seen.calls.length + ' callbacks; ' + ${videoState('window.__video')}`);
      const seen = await page.evaluate(() => window.__seen);
      assert.equal(seen.cancelledRan, false, 'a cancelled callback never ran');
      for (const [i, call] of seen.calls.entries()) {
        assert.ok(call.self && call.width === 64, JSON.stringify(call));
        assert.ok(call.frames <= call.rendered, `callback ${i}: ${JSON.stringify(call)}`);
        if (i > 0) assert.ok(call.frames > seen.calls[i - 1].frames, `callback ${i} saw a later frame`);
      }
      await page.waitForFunction(() => true);
      assert.deepEqual(errors.filter((e) => !/a failing callback/.test(e)), []);
      assert.ok(errors.some((e) => /a failing callback/.test(e)), 'the failing callback\'s error reaches the page');
      await context.close();
    });

    test('keeps no video alive: one the page lets go is collected with its waiting callback', async () => {
      const { context, page } = await open([WITHOUT_NATIVE, script]);
      // Twenty videos with a callback waiting: ten never in the document,
      // ten added and removed again; and one the page keeps, paused.
      await page.evaluate(() => {
        window.__refs = [];
        for (let i = 0; i < 20; ++i) {
          const video = document.createElement('video');
          if (i % 2) { document.body.appendChild(video); }
          video.requestVideoFrameCallback(() => {});
          if (i % 2) video.remove();
          window.__refs.push(new WeakRef(video));
        }
        window.__kept = document.createElement('video');
        window.__kept.muted = true;
        document.body.appendChild(window.__kept);
        window.__keptRan = false;
        window.__kept.requestVideoFrameCallback(() => { window.__keptRan = true; });
      });
      let alive;
      for (let round = 0; round < 10; ++round) {
        alive = await page.evaluate(async () => {
          gc();
          await new Promise((resolve) => setTimeout(resolve, 0));
          return window.__refs.filter((ref) => ref.deref()).length;
        });
        if (alive === 0) break;
      }
      assert.equal(alive, 0, `videos still alive after gc: ${alive} of 20`);

      // The kept one still gets its callback once it plays.
      await page.evaluate(() => {
        const canvas = document.createElement('canvas');
        const paint = canvas.getContext('2d');
        setInterval(() => { paint.fillStyle = `#${Math.floor(Math.random() * 0xffffff).toString(16).padStart(6, '0')}`; paint.fillRect(0, 0, 300, 150); }, 33);
        window.__kept.srcObject = canvas.captureStream(30);
        window.__kept.play();
      });
      await pageWait(page, 'the kept video\'s frame callback once it plays', () => window.__keptRan, 10_000,
        videoState('window.__kept'));
      await context.close();
    });
  });

  describe('the media-source mend', () => {
    // The engine's SourceBuffer stood in for: it records the boxes that each
    // append hands it ("type/tag", a box's tag being the first byte after
    // its header; a 64-bit size is read from its last byte), takes each
    // append a task later ("update", "updateend"), and refuses one (throws)
    // or fails one ("error") when told to. No MediaSource: the engine
    // cannot be asked, so the mend stays on.
    const RECORDING = `window.__appended = [];
      window.MediaSource = undefined;
      window.ManagedMediaSource = undefined;
      window.SourceBuffer = function () { return new EventTarget(); };
      SourceBuffer.prototype = EventTarget.prototype;
      EventTarget.prototype.appendBuffer = function (data) {
        if (window.__refuse) { window.__refuse = false; throw new DOMException('full', 'QuotaExceededError'); }
        var bytes = data instanceof ArrayBuffer ? new Uint8Array(data) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
        var boxes = [];
        for (var at = 0; at + 8 < bytes.length;) {
          var size = bytes[at + 3] === 1 ? bytes[at + 15] : bytes[at + 3];
          var header = bytes[at + 3] === 1 ? 16 : 8;
          boxes.push(String.fromCharCode.apply(null, bytes.subarray(at + 4, at + 8)) + '/' + String.fromCharCode(bytes[at + header]));
          at += size;
        }
        window.__appended.push(bytes[0] === 0x47 ? 'ts' : boxes.join(' '));
        var failed = window.__fail;
        window.__fail = false;
        var buffer = this;
        setTimeout(function () {
          buffer.dispatchEvent(new Event(failed ? 'error' : 'update'));
          buffer.dispatchEvent(new Event('updateend'));
        });
      };
      EventTarget.prototype.abort = function () {};
      EventTarget.prototype.changeType = function () {};`;

    test('hands the last initialization segment, up to its moov, again ahead of the first media segment after abort(), and only then', async () => {
      const { context, page, errors } = await open([RECORDING, read('media_source.js')]);
      const appended = await page.evaluate(async () => {
        const box = (type, tag) => [0, 0, 0, 9, ...[...type + tag].map((c) => c.charCodeAt(0))];
        const wide = (type, tag) => [0, 0, 0, 1, ...[...type].map((c) => c.charCodeAt(0)), 0, 0, 0, 0, 0, 0, 0, 17, tag.charCodeAt(0)];
        const bytes = (...boxes) => Uint8Array.from(boxes.flat());
        const sb = new SourceBuffer();
        const taken = () => new Promise((resolve) => sb.addEventListener('updateend', resolve, { once: true }));
        const put = (data) => { sb.appendBuffer(data); return taken(); };
        // The init and the first fragment in one append, as hls.js and VHS send them.
        await put(bytes(box('ftyp', 'A'), box('moov', 'A'), box('moof', '1')).buffer);
        sb.abort();
        // A view into a larger buffer, as libraries hand a segment.
        const padded = new Uint8Array(20);
        padded.set(bytes(box('moof', '2')), 5);
        await put(padded.subarray(5, 14));
        await put(bytes(box('moof', '3')));
        sb.abort();
        window.__refuse = true;
        try { sb.appendBuffer(bytes(box('styp', '4'))); } catch { /* the page makes it again */ }
        await put(bytes(box('styp', '4')));
        // An init whose moov comes in the next append.
        await put(bytes(box('ftyp', 'B')));
        await put(bytes(box('moov', 'B'), box('moof', '5')));
        sb.abort();
        await put(bytes(box('moof', '6')));
        // One the engine fails: the last it took is kept.
        window.__fail = true;
        await put(bytes(box('ftyp', 'C'), box('moov', 'C')));
        sb.abort();
        await put(bytes(box('moof', '7')));
        // A moov with a 64-bit size.
        await put(bytes(box('ftyp', 'D'), wide('moov', 'D'), box('moof', '8')));
        sb.abort();
        await put(bytes(box('moof', '9')));
        // An init cut off by abort(): the last whole one is sent.
        await put(bytes(box('ftyp', 'E')));
        sb.abort();
        await put(bytes(box('moof', 'a')));
        sb.abort();
        await put(Uint8Array.from([0x47, 0x40, 0, 0x10, 0, 0, 0, 0, 0]));
        const other = new SourceBuffer();
        other.abort();
        other.appendBuffer(bytes(box('moof', 'b')));
        sb.changeType('video/mp4; codecs="avc1.64001f"');
        sb.abort();
        await put(bytes(box('moof', 'c')));
        return window.__appended;
      });
      assert.deepEqual(appended, [
        'ftyp/A moov/A moof/1',
        'ftyp/A moov/A moof/2', 'moof/3',  // after abort(): the init once more, not its fragment
        'ftyp/A moov/A styp/4',            // a refused append keeps it for the page's next try
        'ftyp/B', 'moov/B moof/5',         // the page's own init: nothing added
        'ftyp/B moov/B moof/6',            // an init in two appends
        'ftyp/C moov/C', 'ftyp/B moov/B moof/7',  // a failed append changes nothing
        'ftyp/D moov/D moof/8', 'ftyp/D moov/D moof/9',
        'ftyp/E', 'ftyp/D moov/D moof/a',
        'ts',                              // a transport stream is left as it is
        'moof/b',                          // a SourceBuffer that has had none
        'moof/c',                          // a new type waits for its own
      ]);
      assert.deepEqual(errors, []);
      await context.close();
    });

    // The engine's own media source with a real stream (the mend's probe,
    // 0.08 s of H.264). `forgets` stands in for an engine that drops its
    // init at abort(): what is appended after it, without an init in front,
    // is taken as nothing. Each append is recorded by its length and
    // SourceBuffer (0: the page's, 1: the probe's, the order they are added
    // in); `window.__taken` counts updateends per SourceBuffer.
    const source = read('media_source.js');
    const [init, media] = ['PROBE_INIT', 'PROBE_MEDIA'].map((name) => new RegExp(`${name} = '([^']+)'`).exec(source)[1]);
    const engine = (forgets) => `(() => {
      const proto = SourceBuffer.prototype;
      const append = proto.appendBuffer;
      const abort = proto.abort;
      const forgot = new WeakSet();
      const seen = [];
      window.__handed = [];
      window.__taken = [];
      // Each SourceBuffer by the order it was added in: the page's first.
      const add = MediaSource.prototype.addSourceBuffer;
      MediaSource.prototype.addSourceBuffer = function () {
        const buffer = add.apply(this, arguments);
        const index = seen.push(buffer) - 1;
        window.__taken[index] = 0;
        buffer.addEventListener('updateend', () => { window.__taken[index]++; });
        return buffer;
      };
      proto.appendBuffer = function (data) {
        const index = seen.indexOf(this);
        const bytes = new Uint8Array(data.buffer || data, data.byteOffset || 0, data.byteLength);
        const first = String.fromCharCode(...bytes.subarray(4, 8));
        window.__handed.push([index, bytes.length]);
        if (${forgets} && forgot.has(this) && first !== 'ftyp') return append.call(this, new Uint8Array(0));
        forgot.delete(this);
        return append.call(this, data);
      };
      proto.abort = function () { forgot.add(this); return abort.call(this); };
    })();`;
    // The page's part: a MediaSource in sequence mode that gets the init
    // and a fragment in one append, then `afterAbort` fragments each after
    // an abort(); the probe's answer (its second updateend) is awaited
    // before the last.
    const play = (afterAbort) => page => page.evaluate(async ([init, media, afterAbort]) => {
      const decoded = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const source = new MediaSource();
      const video = document.createElement('video');
      video.src = URL.createObjectURL(source);
      await new Promise((resolve) => source.addEventListener('sourceopen', resolve, { once: true }));
      const sb = source.addSourceBuffer('video/mp4; codecs="avc1.42C00A"');
      sb.mode = 'sequence';
      const put = (data) => new Promise((resolve) => { sb.addEventListener('updateend', resolve, { once: true }); sb.appendBuffer(data); });
      const first = decoded(init);
      await put(Uint8Array.from([...first, ...decoded(media)]));
      for (let i = 0; i < afterAbort; i++) {
        if (i === afterAbort - 1) {
          while (!(window.__taken[1] >= 2)) await new Promise((resolve) => setTimeout(resolve, 10));
        }
        sb.abort();
        await put(decoded(media));
      }
      return { handed: window.__handed, buffered: sb.buffered.length ? [sb.buffered.start(0), sb.buffered.end(0)] : [] };
    }, [init, media, afterAbort]);
    const INIT = 734;
    const MEDIA = 142;
    const CASES = [
      ['an engine that forgets: every fragment after abort() gets the init, and only the init', true, [
        [0, INIT + MEDIA], [0, INIT + MEDIA], [1, INIT], [1, MEDIA], [0, INIT + MEDIA]]],
      // The page's first append waits for the answer.
      ['an engine that keeps it (Chromium): once it has answered, nothing is added', false, [
        [0, INIT + MEDIA], [0, MEDIA], [1, INIT], [1, MEDIA], [0, MEDIA]]],
    ];
    for (const [name, forgets, handed] of CASES) {
      test(`asks the engine once: ${name}`, async () => {
        const { context, page, errors } = await open([engine(forgets), source]);
        const result = await play(2)(page);
        // The probe's appends come once the page has added its first
        // SourceBuffer: its init, then its fragment once that init is taken.
        const mine = result.handed.filter(([index]) => index === 0);
        const probe = result.handed.filter(([index]) => index === 1);
        assert.deepEqual([...mine.slice(0, 2), ...probe, ...mine.slice(2)], handed);
        assert.equal(result.buffered[0], 0);
        assert.ok(Math.abs(result.buffered[1] - 0.24) < 0.01, `all three fragments buffered: ${result.buffered}`);
        assert.deepEqual(errors, []);
        await context.close();
      });
    }
    // The early seek: the probe's stream with its fragment moved to 5 s (tfdt, version 1,
    // in the track's timescale of 12800; the movie's is 1000), played by a
    // page as hls.js appends it (init, then the fragment) and as VHS does
    // (both in one append), on an engine that answers the mends' question
    // as 2.50 does (`engine(true)` above).
    const SHAPES = [['init, then the fragment (hls.js)', false], ['both in one append (VHS)', true]];
    for (const [name, together] of SHAPES) {
      test(`the element is at the fragment's start before the engine gets it, and the page sees its own appends: ${name}`, async () => {
        const { context, page, errors } = await open([engine(true), source]);
        const seen = await page.evaluate(async ([init, media, together]) => {
          const decoded = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
          const fragment = decoded(media);
          const at = fragment.findIndex((_, i) => String.fromCharCode(...fragment.subarray(i, i + 4)) === 'tfdt');
          new DataView(fragment.buffer).setUint32(at + 12, 5 * 12800);
          const events = [];
          const video = document.createElement('video');
          video.muted = true;
          document.body.appendChild(video);
          video.addEventListener('seeking', () => events.push(`seeking to ${video.currentTime}`));
          const source = new MediaSource();
          video.src = URL.createObjectURL(source);
          await new Promise((resolve) => source.addEventListener('sourceopen', resolve, { once: true }));
          const sb = source.addSourceBuffer('video/mp4; codecs="avc1.42C00A"');
          source.duration = 60;  // as players set it: a seek does not go past it
          for (const name of ['updatestart', 'updateend', 'error']) sb.addEventListener(name, () => events.push(name));
          const put = (data) => new Promise((resolve) => {
            sb.addEventListener('updateend', resolve, { once: true });
            sb.appendBuffer(data);
            events.push(`updating ${sb.updating}`);
          });
          if (together) await put(Uint8Array.from([...decoded(init), ...fragment]));
          else { await put(decoded(init)); await put(fragment); }
          while (window.__handed.filter(([index]) => index === 0).length < 2) await new Promise((r) => setTimeout(r, 10));
          return { events, buffered: sb.buffered.length ? [sb.buffered.start(0), sb.buffered.end(0)] : [],
            handed: window.__handed.filter(([index]) => index === 0).map(([, length]) => length) };
        }, [init, media, together]);
        const appends = together ? ['updating true'] : ['updating true', 'updatestart', 'updateend', 'updating true'];
        assert.deepEqual(seen.events.slice(0, appends.length + 1), [...appends, 'seeking to 5']);
        assert.deepEqual(seen.events.slice(appends.length + 1), ['updatestart', 'updateend']);
        assert.deepEqual(seen.handed, [734, 142]);  // the init, then the fragment: the engine gets them apart
        assert.ok(Math.abs(seen.buffered[0] - 5) < 0.01 && Math.abs(seen.buffered[1] - 5.08) < 0.01, `buffered ${seen.buffered}`);
        assert.deepEqual(errors, []);
        await context.close();
      });
    }
  });

  describe('the shell\'s own page', () => {
    // The page as the shell writes it: what it is about, as a script object.
    const ownPage = (problem, host, address) => read('notice.html').replace('__NOTICE__',
      JSON.stringify({ address, host, problem }).replace(/</g, '\\u003c'));
    const shown = (page) => page.evaluate(() => [document.getElementById('text').innerHTML,
      document.getElementById('again').textContent, document.activeElement.id]);
    const CASES = [
      ['pt-BR', 'stopped', 'O player parou.', 'Carregar de novo'],
      ['de-AT', 'stopped', 'Der Player wurde beendet.', 'Neu laden'],
      ['fr', 'stopped', 'Le lecteur s\u2019est arr\u00eat\u00e9.', 'Le recharger'],
      ['es-419', 'stopped', 'El reproductor se detuvo.', 'Cargarlo de nuevo'],
      ['it', 'stopped', 'Il player si \u00e8 fermato.', 'Ricaricalo'],
      ['nl', 'stopped', 'The player stopped.', 'Load it again'],
      ['en-US', 'load', '<b>site.test</b> could not be reached.', 'Back to the player'],
      ['pt-BR', 'load', 'N\u00e3o foi poss\u00edvel acessar <b>site.test</b>.', 'Voltar ao player'],
      ['de', 'certificate', '<b>site.test</b> hat ein Zertifikat gesendet, dem nicht vertraut werden kann. Die Seite wurde nicht ge\u00f6ffnet.', 'Zur\u00fcck zum Player'],
      ['es', 'blank', 'El reproductor fue a una p\u00e1gina vac\u00eda.', 'Volver al reproductor'],
      ['it', 'certificate', '<b>site.test</b> ha inviato un certificato non attendibile, quindi la pagina non \u00e8 stata aperta.', 'Torna al player'],
      ['fr', 'blank', 'Le lecteur est all\u00e9 sur une page vide.', 'Revenir au lecteur'],
      ['en-GB', 'lost', '<b>site.test</b> no longer answers. Lumaro is looking for another server of the player, and goes on as soon as one answers.', 'Try again'],
      ['pt-BR', 'lost', '<b>site.test</b> n\u00e3o responde mais. O Lumaro est\u00e1 procurando outro servidor do player e segue assim que um responder.', 'Tentar de novo'],
    ];

    test('names the problem and the host in the user\'s language, English where it has none', async () => {
      for (const [locale, problem, text, button] of CASES) {
        const context = await browser.newContext({ locale });
        const page = await context.newPage();
        await page.setContent(ownPage(problem, 'site.test', 'http://site.test/tvz10/'));
        assert.deepEqual(await shown(page), [text, button, 'again'], `${locale} ${problem}`);
        await context.close();
      }
    });

    test('its button goes to the address, whatever the address and the host hold', async () => {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.route('http://site.test/**', (route) => route.fulfill({ contentType: 'text/html', body: 'player' }));
      const address = 'http://site.test/tvz10/?q="</script><script>window.__ran=1//';
      await page.setContent(ownPage('load', '<img src=x onerror="window.__ran=2">', address));
      assert.equal(await page.evaluate(() => window.__ran), undefined);
      assert.equal(await page.evaluate(() => document.querySelector('#text b').textContent),
        '<img src=x onerror="window.__ran=2">', 'the host is text');
      await Promise.all([page.waitForURL('http://site.test/**'), page.click('#again')]);
      assert.equal(page.url(), new URL(address).href);
      await context.close();
    });
  });
});
