// The early-seek mend of the player window's media_source.js, as logic: the
// script runs in a small stand-in of the page's world (an engine that
// takes each append a task later, an element that fires `seeking` a task
// after its clock is set), where the engine cannot be asked whether it needs
// the mends, so they stay on. What a real engine does with it is in
// shell-pages.test.mjs (Chromium) and the players' end-to-end walk.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { runInNewContext } from 'node:vm';

const SCRIPT = readFileSync(new URL('../../src/window_shell/pages/media_source.js', import.meta.url), 'utf8');

// ISO BMFF boxes as byte arrays.
const ascii = (text) => [...text].map((c) => c.charCodeAt(0));
const u32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const u64 = (n) => [...u32(Math.floor(n / 2 ** 32)), ...u32(n % 2 ** 32)];
const box = (type, ...body) => { const flat = body.flat(); return [...u32(8 + flat.length), ...ascii(type), ...flat]; };
const wideBox = (type, ...body) => { const flat = body.flat(); return [...u32(1), ...ascii(type), ...u64(16 + flat.length), ...flat]; };
const full = (version) => [version, 0, 0, 0];
// mvhd and mdhd: creation and modification times, then the timescale.
const mvhd = (scale, version = 0) => box('mvhd', full(version), version ? [...u64(0), ...u64(0)] : [...u32(0), ...u32(0)], u32(scale), u32(0));
const mdhd = (scale) => box('mdhd', full(0), u32(0), u32(0), u32(scale), u32(0));
const tkhd = (id, version = 0) => box('tkhd', full(version), version ? [...u64(0), ...u64(0)] : [...u32(0), ...u32(0)], u32(id), u32(0));
const trak = (id, scale, version) => box('trak', tkhd(id, version), box('mdia', scale ? mdhd(scale) : []));
const init = ({ movie = 1000, tracks = [[1, 90000]], wide = false, version = 0 } = {}) => [...box('ftyp', ascii('iso5')),
  ...(wide ? wideBox : box)('moov', mvhd(movie, version), ...tracks.map(([id, scale]) => trak(id, scale, version)))];
const tfdt = (time, version) => box('tfdt', full(version), version ? u64(time) : u32(time));
const traf = (id, time, version = 1) => box('traf', box('tfhd', full(0), u32(id)), tfdt(time, version));
const fragment = (...trafs) => [...box('moof', box('mfhd', full(0), u32(1)), ...trafs), ...box('mdat', [1, 2, 3])];
const TS = [0x47, 0x40, 0, 0x10, ...new Array(184).fill(0xff)];

// The page's world: one element playing one MediaSource. Each append is
// recorded by its first box (with the time of the moof's first tfdt, so
// one can be told from another) and taken a task later.
// `engine` is how the engine answers the mends' question (whether it drops
// media after abort()): without one, the question cannot be asked; with
// one, the answer comes when the test calls answer() ('needed',
// 'unneeded', 'error': the probe's append fails; 'never': no answer).
function world({ engine } = {}) {
  const log = [];
  let answer = () => {};
  const answering = new Promise((resolve) => { answer = resolve; });
  class SourceBuffer extends EventTarget {
    mode = 'segments';
    timestampOffset = 0;
    engineUpdating = false;
    appends = 0;
    constructor(probing) { super(); this.probing = probing; }
    get buffered() { return { length: engine === 'needed' ? 0 : 1 }; }
  }
  Object.defineProperty(SourceBuffer.prototype, 'updating', { configurable: true, get() { return this.engineUpdating; } });
  SourceBuffer.prototype.appendBuffer = function (data) {
    const bytes = data instanceof ArrayBuffer ? new Uint8Array(data) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    this.engineUpdating = true;
    const events = ['update', 'updateend'];
    let taken = Promise.resolve();
    if (this.probing) {
      // The probe's media append is taken when the test lets the answer come.
      if (++this.appends === 2) {
        taken = answering.then(() => new Promise((resolve) => { if (engine !== 'never') resolve(); }));
        taken.then(() => log.push('engine answers'));
        if (engine === 'error') events.splice(0, 1, 'error');
      }
    } else {
      log.push(`engine: ${bytes[0] === 0x47 ? 'ts' : String.fromCharCode(...bytes.subarray(4, 8))} ${bytes.length}`);
    }
    taken.then(() => setTimeout(() => {
      this.engineUpdating = false;
      for (const name of events) this.dispatchEvent(new Event(name));
    }));
  };
  SourceBuffer.prototype.abort = function () { if (!this.probing) log.push('engine: abort'); };
  const PROBE_TYPE = 'video/mp4; codecs="avc1.42C00A"';
  class MediaSource extends EventTarget {
    addSourceBuffer(type) { return new SourceBuffer(type === PROBE_TYPE); }
    static isTypeSupported(type) { return !!engine && type === PROBE_TYPE; }
  }
  // The probe's element opens its source a task after it is given it.
  const objects = new Map();
  class Document {}
  class ProbeElement extends EventTarget {
    set src(address) { this.address = address; setTimeout(() => objects.get(address)?.dispatchEvent(new Event('sourceopen'))); }
    get src() { return this.address; }
    removeAttribute() {}
    load() {}
  }
  Document.prototype.createElement = () => new ProbeElement();
  class HTMLMediaElement extends EventTarget {
    clock = 0;
    currentSrc = '';
    readyState = 1;  // HAVE_METADATA
  }
  Object.defineProperty(HTMLMediaElement.prototype, 'currentTime', { configurable: true,
    get() { return this.clock; },
    set(time) {
      this.clock = time;
      log.push(`seek to ${time}`);
      setTimeout(() => { log.push('seeking'); this.dispatchEvent(new Event('seeking')); });
    } });
  const element = new HTMLMediaElement();
  const page = {
    EventTarget, Event, DOMException, Uint8Array, ArrayBuffer, WeakMap, Object, String, Math, isFinite, setTimeout, clearTimeout,
    SourceBuffer, MediaSource, HTMLMediaElement, Document, atob,
    URL: { createObjectURL: (object) => { const address = `blob:page/${objects.size + 1}`; objects.set(address, object); return address; },
      revokeObjectURL() {} },
    document: { querySelectorAll: () => [element] },
  };
  page.window = page;
  runInNewContext(SCRIPT, page);
  const source = new MediaSource();
  source.duration = 60;
  element.currentSrc = page.URL.createObjectURL(source);
  // The page's own appends, each awaited as players await them: its
  // events are logged as the page sees them.
  const buffer = (name) => {
    const sb = source.addSourceBuffer('video/mp4');
    for (const event of ['updatestart', 'update', 'updateend', 'error', 'abort']) {
      sb.addEventListener(event, () => log.push(`${name} sees ${event}`));
    }
    sb.put = (bytes) => {
      sb.appendBuffer(Uint8Array.from(bytes));
      log.push(`${name} updating: ${sb.updating}`);
      return new Promise((resolve) => sb.addEventListener('updateend', resolve, { once: true }));
    };
    return sb;
  };
  return { log, element, source, buffer, answer };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 5));

describe('the early seek', () => {
  // Where the element is moved for the first media segment: the init's
  // track timescale (mdhd, else the movie's), the earliest track, the
  // buffer's offset or, in sequence mode, where the buffer puts it.
  const STARTS = [
    ['tfdt version 1 in its track\'s mdhd timescale, not mvhd\'s', init(), fragment(traf(1, 90000 * 10.5)), {}, 10.5],
    ['tfdt version 0', init(), fragment(traf(1, 90000 * 7, 0)), {}, 7],
    ['init boxes in version 1 and a 64-bit moov size', init({ wide: true, version: 1 }), fragment(traf(1, 90000 * 3)), {}, 3],
    ['the earliest of two tracks, each in its own timescale', init({ tracks: [[1, 90000], [2, 48000]] }),
      fragment(traf(1, 90000 * 1.04), traf(2, 48000 * 1.1)), {}, 1.04],
    ['the movie timescale for a track the init does not name', init({ movie: 1000 }), fragment(traf(9, 4000)), {}, 4],
    ['plus the buffer\'s timestamp offset', init(), fragment(traf(1, 90000 * 2)), { timestampOffset: 5 }, 7],
    ['in sequence mode, the buffer\'s offset', init(), fragment(traf(1, 90000 * 2)), { mode: 'sequence', timestampOffset: 30 }, 30],
  ];
  for (const [name, initBytes, media, settings, start] of STARTS) {
    test(`moves the element to the first segment's start: ${name}`, async () => {
      const { log, element, buffer } = world();
      const sb = Object.assign(buffer('page'), settings);
      await sb.put(initBytes);
      await sb.put(media);
      assert.equal(element.currentTime, start, log.join("\n"));
      assert.deepEqual(log.filter((line) => /seek|engine: moof/.test(line)), [`seek to ${start}`, 'seeking', `engine: moof ${media.length}`]);
    });
  }

  const UNTOUCHED = [
    ['a stream that starts at 0', fragment(traf(1, 0))],
    ['a transport stream', TS],
    ['a fragment without tfdt', [...box('moof', box('traf', box('tfhd', full(0), u32(1)))), ...box('mdat', [1])]],
  ];
  for (const [name, media] of UNTOUCHED) {
    test(`leaves the element and the append alone: ${name}`, async () => {
      const { log, element, buffer } = world();
      const sb = buffer('page');
      await sb.put(init());
      await sb.put(media);
      assert.equal(element.currentTime, 0);
      assert.deepEqual(log.filter((line) => /seek/.test(line)), []);
    });
  }

  test('seeks once the element has its metadata, and not past the source\'s duration', async () => {
    const early = world();
    early.element.readyState = 0;
    const sb = early.buffer('page');
    await sb.put(init());
    const held = sb.put(fragment(traf(1, 90000 * 2)));
    await tick();
    assert.deepEqual(early.log.filter((line) => /seek/.test(line)), []);
    early.element.readyState = 1;
    early.element.dispatchEvent(new Event('loadedmetadata'));
    await held;
    assert.deepEqual(early.log.filter((line) => /seek/.test(line)), ['seek to 2', 'seeking']);

    const short = world();
    short.source.duration = 1;
    const other = short.buffer('page');
    await other.put(init());
    await other.put(fragment(traf(1, 90000 * 2)));
    assert.deepEqual(short.log.filter((line) => /seek/.test(line)), []);
  });

  test('a seek of the page\'s own waits for the first seek\'s seeked, reading back what it asked for', async () => {
    const { log, element, buffer } = world();
    const sb = buffer('page');
    await sb.put(init());
    await sb.put(fragment(traf(1, 90000 * 2)));
    element.currentTime = 3.5;
    assert.equal(element.currentTime, 3.5);
    assert.deepEqual(log.filter((line) => /seek to/.test(line)), ['seek to 2']);
    element.dispatchEvent(new Event('seeked'));
    assert.deepEqual(log.filter((line) => /seek to/.test(line)), ['seek to 2', 'seek to 3.5']);
    element.currentTime = 4;  // and then at once
    assert.deepEqual(log.filter((line) => /seek to/.test(line)), ['seek to 2', 'seek to 3.5', 'seek to 4']);
  });

  test('an init and its fragment in one append (VHS): the init goes at once, unseen; the fragment after seeking; the page sees one append', async () => {
    const { log, buffer } = world();
    const sb = buffer('video');
    const media = fragment(traf(1, 90000 * 2));
    const both = [...init(), ...media];
    await sb.put(both);
    assert.deepEqual(log, [`engine: ftyp ${init().length}`, 'seek to 2', 'video updating: true', 'seeking',
      `engine: moof ${media.length}`, 'video sees update', 'video sees updateend']);
  });

  test('holds each buffer\'s first segment, seeks to the earliest once all have one, lets them go at seeking, and no later segment', async () => {
    const { log, buffer } = world();
    const video = buffer('video');
    const audio = buffer('audio');
    await Promise.all([video.put(init()), audio.put(init({ tracks: [[1, 48000]] }))]);
    log.length = 0;
    const size = fragment(traf(1, 0)).length;
    // The earliest of them, whichever comes first.
    const first = Promise.all([audio.put(fragment(traf(1, 48000 * 1.1))), video.put(fragment(traf(1, 90000 * 1.04)))]);
    assert.deepEqual(log, ['audio updating: true', 'seek to 1.04', 'video updating: true']);
    await first;
    assert.deepEqual(log.slice(3, 6), ['seeking', `engine: moof ${size}`, `engine: moof ${size}`]);
    log.length = 0;
    await video.put(fragment(traf(1, 90000 * 2.04)));
    assert.deepEqual(log, [`engine: moof ${size}`, 'video updating: true', 'video sees update', 'video sees updateend']);
  });

  test('abort() of a held append: the page hears abort and updateend, the engine gets nothing of it', async () => {
    const { log, buffer } = world();
    const sb = buffer('page');
    await sb.put(init());
    log.length = 0;
    const held = sb.put(fragment(traf(1, 90000 * 4)));
    sb.abort();
    assert.equal(sb.updating, false);
    await held;
    await tick();
    assert.deepEqual(log.filter((line) => !/seek/.test(line)), ['page updating: true', 'engine: abort', 'page sees abort', 'page sees updateend']);
    // The page's next try goes to the engine (after abort(), with the init
    // in front: the other mend) once the element seeks.
    log.length = 0;
    await sb.put(fragment(traf(1, 90000 * 4)));
    assert.deepEqual(log.slice(0, 2), [`engine: ftyp ${init().length + fragment(traf(1, 0)).length}`, 'page updating: true']);
  });

  test('an append while one is held is refused, as the engine refuses one during another', async () => {
    const { buffer } = world();
    const sb = buffer('page');
    await sb.put(init());
    const held = sb.put(fragment(traf(1, 90000 * 4)));
    assert.throws(() => sb.appendBuffer(Uint8Array.from(fragment(traf(1, 90000 * 5)))), { name: 'InvalidStateError' });
    await held;
  });
});

describe('before the engine has answered whether it needs the mends', () => {
  // The first media segment waits for the answer, then goes the way it
  // tells: straight to an engine that needs no mend, through the early seek
  // to one that does, or where no answer comes.
  const media = fragment(traf(1, 90000 * 2));
  const EARLY_SEEK = ['page updating: true', 'seek to 2', 'seeking', `engine: moof ${media.length}`, 'page sees update', 'page sees updateend'];
  const ANSWERS = [
    ['no mend needed: no seek', 'unneeded', ['page updating: true', 'engine answers', `engine: moof ${media.length}`, 'page sees update', 'page sees updateend']],
    ['the mends needed', 'needed', ['page updating: true', 'engine answers', ...EARLY_SEEK.slice(1)]],
    ['the question failed: the mends on', 'error', ['page updating: true', 'engine answers', ...EARLY_SEEK.slice(1)]],
    ['no answer in time: the mends on', 'never', EARLY_SEEK],
  ];
  for (const [name, engine, expected] of ANSWERS) {
    test(name, async () => {
      const { log, buffer, answer } = world({ engine });
      const sb = buffer('page');
      await sb.put(init());
      log.length = 0;
      const held = sb.put(media);
      await tick();
      assert.deepEqual(log, ['page updating: true'], 'the segment waits for the answer');
      answer();
      await held;
      assert.deepEqual(log, expected);
    });
  }

  test('an init and its fragment in one append (VHS): no mend needed, it goes whole after the answer; else as the early seek has it', async () => {
    const { log, buffer, answer } = world({ engine: 'unneeded' });
    const sb = buffer('video');
    const held = sb.put([...init(), ...media]);
    await tick();
    answer();
    await held;
    assert.deepEqual(log, ['video updating: true', 'engine answers', `engine: ftyp ${init().length + media.length}`,
      'video sees update', 'video sees updateend']);

    const mended = world({ engine: 'needed' });
    const other = mended.buffer('video');
    const later = other.put([...init(), ...media]);
    await tick();
    mended.answer();
    await later;
    assert.deepEqual(mended.log, ['video updating: true', 'engine answers', `engine: ftyp ${init().length}`, 'seek to 2', 'seeking',
      `engine: moof ${media.length}`, 'video sees update', 'video sees updateend']);
  });

  test('two buffers, no mend needed: each one\'s first segment goes after the answer, with no seek', async () => {
    const { log, buffer, answer } = world({ engine: 'unneeded' });
    const video = buffer('video');
    const audio = buffer('audio');
    await Promise.all([video.put(init()), audio.put(init({ tracks: [[1, 48000]] }))]);
    log.length = 0;
    const held = Promise.all([video.put(fragment(traf(1, 90000 * 1.04))), audio.put(fragment(traf(1, 48000 * 1.1)))]);
    await tick();
    answer();
    await held;
    assert.deepEqual(log.filter((line) => /seek|engine/.test(line)), ['engine answers', `engine: moof ${media.length}`, `engine: moof ${media.length}`]);
  });
});
