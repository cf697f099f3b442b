// Runs in every document of the player window, before its own scripts.
// Media Source Extensions keep a SourceBuffer's initialization segment
// across abort(); some engines' append pipelines start again from nothing
// there (WebKitGTK 2.50), so the media segments appended after an abort()
// are dropped, with no error and nothing buffered. shaka-player calls
// abort() before each HLS segment, so nothing of its HLS plays on them.
// This hands the engine the last initialization segment again, ahead of
// the first media segment after an abort(), in the same append: the page
// sees one append as it made it.
// Whether the engine needs it is asked of the engine itself, once per
// document, when a page first adds a SourceBuffer (the early seek below
// needs the answer from the start) or first calls abort() after an MP4
// initialization segment: a tiny stream of its own is appended as init,
// abort(), media, and the mend stays on only if nothing was buffered. Where
// that answer cannot be had (no such type, an error, none within
// PROBE_LIMIT_MS) the mends are on: an initialization segment appended again
// is harmless where it is kept.
// Only ISO BMFF (MP4) is touched; a transport stream carries its tables in
// every segment.
//
// The same engines can deadlock at a live stream's first seek: before it,
// they enqueue only the samples within 1 s of the playhead, so when one
// track's first sample is inside that second and the other's outside,
// GStreamer's playsink blocks the first track until the other has data,
// which the engine would enqueue only after the seek, on the main thread
// that the seek's flush blocks. So, on these engines, the element is moved
// to the earliest start of its SourceBuffers' first media segments (their
// tfdt in the timescale of their init segments) before any media reaches
// the engine, and the media appends wait for its `seeking`: the first seek then
// finds nothing enqueued, and both tracks start within a second of the
// playhead. The page sees each append as it made it: `updating` stays true
// while one waits, and an init segment in front of the media (as VHS
// appends them) goes to the engine at once, its events unseen by the page.
// A seek of the page's own until that first seek has its data would flush
// the same half-fed pipeline, so it waits for `seeked`.
// A page's first media segment usually comes before the engine's answer.
// Its append waits for it whole, as a held append waits for `seeking`: an
// engine that needs no mend must not get the early seek either (WebKitGTK
// 2.54 then left shaka's starts paused at the seek's target).
(function () {
  'use strict';
  var proto = window.SourceBuffer && SourceBuffer.prototype;
  if (!proto || typeof proto.appendBuffer !== 'function' || typeof proto.abort !== 'function') return;
  var append = proto.appendBuffer;
  var abort = proto.abort;
  var changeType = proto.changeType;
  var listen = EventTarget.prototype.addEventListener;
  var Source = window.MediaSource || window.ManagedMediaSource;
  var objectURL = window.URL && URL.createObjectURL;
  var createElement = Document.prototype.createElement;
  var addSourceBuffer = Source && Source.prototype.addSourceBuffer;
  var updating = Object.getOwnPropertyDescriptor(proto, 'updating');
  var currentTime = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'currentTime');
  var states = new WeakMap();  // SourceBuffer → its state (below)
  var needed = null;  // does the engine forget at abort()? null until it has answered, or when it cannot
  var probing = false;  // asked once per document
  var asking = false;  // the question is out and the answer not in yet
  var answered = [];  // what waits for the answer
  var probeSource = null;  // the probe's own MediaSource, left alone
  // An engine that takes longer than this to take 0.08 s of video is taken
  // to need the mends: the page's first media segment waits for it.
  var PROBE_LIMIT_MS = 2000;

  function bytesOf(data) {
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return null;
  }
  function type(bytes, at) {
    return String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
  }
  // "ftyp" or "moov" open an initialization segment; "styp", "sidx",
  // "moof", "emsg" and "prft" a media segment.
  var INIT = { ftyp: true, moov: true };
  var MEDIA = { styp: true, sidx: true, moof: true, emsg: true, prft: true };

  // Where the initialization segment that `bytes` starts ends: just after
  // its moov box. Infinity while the end is not in these bytes yet (the
  // next append carries the rest), -1 where the boxes make no sense.
  function initEnd(bytes) {
    var at = 0;
    while (at + 8 <= bytes.length) {
      var size = ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
      var header = 8;
      if (size === 1) {  // a 64-bit size follows the type
        if (at + 16 > bytes.length) return Infinity;
        size = (((bytes[at + 8] << 24) >>> 0) + (bytes[at + 9] << 16) + (bytes[at + 10] << 8) + bytes[at + 11]) * 4294967296
          + ((bytes[at + 12] << 24) >>> 0) + (bytes[at + 13] << 16) + (bytes[at + 14] << 8) + bytes[at + 15];
        header = 16;
      } else if (size === 0) {  // to the end of the stream
        return type(bytes, at) === 'moov' ? Infinity : -1;
      }
      if (size < header) return -1;
      if (type(bytes, at) === 'moov') return at + size;
      at += size;
    }
    return Infinity;
  }

  // A SourceBuffer's state: `init`, the bytes of its last initialization
  // segment; `partial`, the part seen so far of one whose moov goes on in
  // the next append; `afterAbort`, whether its next media segment needs
  // `init` again.
  function stateOf(buffer) {
    var state = states.get(buffer);
    if (!state) {
      state = { init: null, partial: null, afterAbort: false, taking: null };
      states.set(buffer, state);
      // The change an append makes is kept once the engine has taken it
      // ("update"); one that ends in an error or abort() changes nothing.
      listen.call(buffer, 'update', function () { if (state.taking) state.taking(); });
      listen.call(buffer, 'updateend', function () { state.taking = null; });
    }
    return state;
  }
  function joined(a, b) {
    var bytes = new Uint8Array(a.length + b.length);
    bytes.set(a, 0);
    bytes.set(b, a.length);
    return bytes;
  }

  // The engine's answer: init, abort(), media of a 16 × 16 picture, two
  // frames (0.08 s), in sequence mode as shaka appends.
  var PROBE_TYPE = 'video/mp4; codecs="avc1.42C00A"';
  var PROBE_INIT = 'AAAAHGZ0eXBpc281AAACAGlzbzVpc282bXA0MQAAAsJtb292AAAAbG12aGQAAAAAAAAAAAAAAAAAAAPoAAAAAAABAAABAAAAAAAAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAAEAAAAAAAAAAAAAAAAAAEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACAAAB6XRyYWsAAABcdGtoZAAAAAMAAAAAAAAAAAAAAAEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAAEAAAAAAAAAAAAAAAAAAEAAAAAAEAAAABAAAAAAAYVtZGlhAAAAIG1kaGQAAAAAAAAAAAAAAAAAADIAAAAAAFXEAAAAAAAtaGRscgAAAAAAAAAAdmlkZQAAAAAAAAAAAAAAAFZpZGVvSGFuZGxlcgAAAAEwbWluZgAAABR2bWhkAAAAAQAAAAAAAAAAAAAAJGRpbmYAAAAcZHJlZgAAAAAAAAABAAAADHVybCAAAAABAAAA8HN0YmwAAACkc3RzZAAAAAAAAAABAAAAlGF2YzEAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAAAAEAAQAEgAAABIAAAAAAAAAAEMTGF2YyBsaWJ4MjY0AAAAAAAAAAAAAAAAAAAAAAAAAAAY//8AAAAuYXZjQwFCwAr/4QAWZ0LACtkewEQAAAMABAAAAwDIPEiZIAEABWjLg8sgAAAAEHBhc3AAAAABAAAAAQAAABBzdHRzAAAAAAAAAAAAAAAQc3RzYwAAAAAAAAAAAAAAFHN0c3oAAAAAAAAAAAAAAAAAAAAQc3RjbwAAAAAAAAAAAAAAKG12ZXgAAAAgdHJleAAAAAAAAAABAAAAAQAAAAAAAAAAAAAAAAAAAD11ZHRhAAAANW1ldGEAAAAAAAAAIWhkbHIAAAAAAAAAAG1kaXJhcHBsAAAAAAAAAAAAAAAACGlsc3Q=';
  var PROBE_MEDIA = 'AAAAcG1vb2YAAAAQbWZoZAAAAAAAAAABAAAAWHRyYWYAAAAcdGZoZAACADgAAAABAAACAAAAAA0BAQAAAAAAFHRmZHQBAAAAAAAAAAAAAAAAAAAgdHJ1bgAAAgUAAAACAAAAeAIAAAAAAAANAAAACQAAAB5tZGF0AAAACWWIhAvyYoABnAAAAAVBmjgV6g==';
  function decoded(base64) {
    var text = atob(base64);
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  // What waited for the answer goes on, with the answer or without it (the
  // mends on).
  function goOn() {
    asking = false;
    var waiting = answered;
    answered = [];
    waiting.forEach(function (then) { then(); });
  }
  function probe() {
    if (probing || !Source || !objectURL || !Source.isTypeSupported || !Source.isTypeSupported(PROBE_TYPE)) return;
    probing = true;
    asking = true;
    var video = null;
    var over = false;
    // The answer, or null where the engine cannot give one.
    var done = function (value) {
      if (over) return;
      over = true;
      needed = value;
      goOn();
      if (!video) return;
      try {
        video.removeAttribute('src');
        video.load();
      } catch (error) {
        // Gone with its document.
      }
      video = null;
    };
    var step = function (then) {
      return function (event) {
        try {
          then(event);
        } catch (error) {
          done(null);
        }
      };
    };
    // A late answer still counts for what asks after it.
    setTimeout(goOn, PROBE_LIMIT_MS);
    try {
      var source = probeSource = new Source();
      video = createElement.call(document, 'video');
      video.muted = true;
      listen.call(video, 'error', function () { done(null); });
      listen.call(source, 'sourceopen', step(function () {
        URL.revokeObjectURL(video.src);
        var buffer = addSourceBuffer.call(source, PROBE_TYPE);
        buffer.mode = 'sequence';
        var appended = 0;
        listen.call(buffer, 'error', function () { done(null); });
        listen.call(buffer, 'updateend', step(function () {
          if (++appended === 1) {
            abort.call(buffer);
            append.call(buffer, decoded(PROBE_MEDIA));
          } else {
            done(buffer.buffered.length === 0);
          }
        }));
        append.call(buffer, decoded(PROBE_INIT));
      }));
      video.src = objectURL.call(URL, source);
    } catch (error) {
      done(null);
    }
  }

  proto.appendBuffer = function (data) {
    var bytes = bytesOf(data);
    var state = stateOf(this);
    var taking = null;
    if (bytes && (state.partial || (bytes.length >= 8 && INIT[type(bytes, 0)]))) {
      // An initialization segment, or the rest of one: kept up to the end
      // of its moov, without the media that may follow it in this append.
      var seen = state.partial ? joined(state.partial, bytes) : bytes;
      var end = initEnd(seen);
      taking = end < 0 ? function () { state.partial = null; }
        : end > seen.length ? function () { state.partial = seen.slice(); }
        : function () {
          state.init = seen.slice(0, end);
          state.partial = null;
          state.afterAbort = false;
        };
    } else if (bytes && bytes.length >= 8 && MEDIA[type(bytes, 0)] && state.init && state.afterAbort
               && needed !== false) {
      data = joined(state.init, bytes);
      taking = function () { state.afterAbort = false; };
    }
    // A refused append (a full buffer, one still running) throws and
    // changes nothing: the page makes it again.
    var result = append.call(this, data);
    state.taking = taking;
    return result;
  };
  proto.abort = function () {
    var result = abort.call(this);
    var state = states.get(this);
    if (state) {
      // The engine drops what it had of an unfinished segment.
      state.taking = null;
      state.partial = null;
      if (state.init) {
        state.afterAbort = true;
        if (needed === null) probe();
      }
    }
    return result;
  };
  // A new type expects its own initialization segment.
  if (typeof changeType === 'function') {
    proto.changeType = function (mime) {
      var result = changeType.call(this, mime);
      var state = states.get(this);
      if (state) {
        state.init = null;
        state.partial = null;
        state.afterAbort = false;
      }
      return result;
    };
  }

  // The early seek (above). A MediaSource's record: `phase` ("before" its
  // first media segment, "gathering" each SourceBuffer's first, "holding"
  // them until `seeking`, "done"), its SourceBuffers, its element and the
  // earliest start. A SourceBuffer's: its MediaSource's record, the
  // timescales of its last init segment, the media append it holds, whether
  // it has held its first, and whether an init segment of its that the page
  // does not know about is being taken (`hiding`).
  if (!Source || typeof addSourceBuffer !== 'function' || !updating || !updating.get || !currentTime || !currentTime.set) return;
  var mendedAppend = proto.appendBuffer;
  var mendedAbort = proto.abort;
  var sources = new WeakMap();  // MediaSource → its record
  var early = new WeakMap();  // SourceBuffer → its record
  // Limits, so that a SourceBuffer that never gets media, or a `seeking`
  // that never comes, cannot hold the stream for ever.
  var GATHER_LIMIT_MS = 1000;
  var HOLD_LIMIT_MS = 3000;
  var SETTLE_LIMIT_MS = 3000;

  function word(bytes, at) {
    return ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
  }
  function wide(bytes, at) { return word(bytes, at) * 4294967296 + word(bytes, at + 4); }
  // Calls visit(type, body, end) for each whole box in bytes[from, to).
  function boxes(bytes, from, to, visit) {
    for (var at = from; at + 8 <= to;) {
      var size = word(bytes, at);
      var header = 8;
      if (size === 1) {
        if (at + 16 > to) return;
        size = wide(bytes, at + 8);
        header = 16;
      } else if (size === 0) {
        size = to - at;
      }
      if (size < header || at + size > to) return;
      visit(type(bytes, at), at + header, at + size);
      at += size;
    }
  }
  // A full box's field after its version and flags: 32 bits,
  // at `narrowAt` in version 0 and at `wideAt` in version 1, where it is 64
  // bits if `isWide`; null past the box's end.
  function field(bytes, body, end, narrowAt, wideAt, isWide) {
    var at = bytes[body] === 1 ? body + wideAt : body + narrowAt;
    var wideField = bytes[body] === 1 && isWide;
    if (at + (wideField ? 8 : 4) > end) return null;
    return wideField ? wide(bytes, at) : word(bytes, at);
  }
  // The timescales of an init segment: { movie, tracks: { id: timescale } }
  // from moov's mvhd and each trak's tkhd and mdhd.
  function timescalesOf(bytes) {
    var found = { movie: 0, tracks: {} };
    boxes(bytes, 0, bytes.length, function (name, body, end) {
      if (name !== 'moov') return;
      boxes(bytes, body, end, function (name, body, end) {
        if (name === 'mvhd') found.movie = field(bytes, body, end, 12, 20, false) || 0;
        if (name !== 'trak') return;
        var id = null;
        var scale = 0;
        boxes(bytes, body, end, function (name, body, end) {
          if (name === 'tkhd') id = field(bytes, body, end, 12, 20, false);
          if (name === 'mdia') {
            boxes(bytes, body, end, function (name, body, end) {
              if (name === 'mdhd') scale = field(bytes, body, end, 12, 20, false) || 0;
            });
          }
        });
        if (id !== null && scale) found.tracks[id] = scale;
      });
    });
    return found;
  }
  // Where a media segment starts, in seconds of its own timeline: the
  // earliest tfdt of its first moof's tracks, or null.
  function startOf(bytes, timescales) {
    var start = null;
    var seen = false;
    boxes(bytes, 0, bytes.length, function (name, body, end) {
      if (name !== 'moof' || seen) return;
      seen = true;
      boxes(bytes, body, end, function (name, body, end) {
        if (name !== 'traf') return;
        var id = null;
        var decode = null;
        boxes(bytes, body, end, function (name, body, end) {
          if (name === 'tfhd' && body + 8 <= end) id = word(bytes, body + 4);
          if (name === 'tfdt') decode = field(bytes, body, end, 4, 4, true);
        });
        var scale = timescales && ((id !== null && timescales.tracks[id]) || timescales.movie);
        if (decode !== null && scale && (start === null || decode / scale < start)) start = decode / scale;
      });
    });
    return start;
  }

  // The element playing a MediaSource: the one whose current source is its
  // address, or the one it was given to as srcObject.
  var addresses = new WeakMap();  // MediaSource → its object URL
  var attached = new WeakMap();  // MediaSource → the element it is the srcObject of
  URL.createObjectURL = function (object) {
    var address = objectURL.apply(URL, arguments);
    if (object instanceof Source) addresses.set(object, address);
    return address;
  };
  var srcObject = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'srcObject');
  if (srcObject && srcObject.set) {
    Object.defineProperty(HTMLMediaElement.prototype, 'srcObject', {
      configurable: true, enumerable: srcObject.enumerable, get: srcObject.get,
      set: function (value) {
        if (value instanceof Source) attached.set(value, this);
        srcObject.set.call(this, value);
      },
    });
  }
  function elementOf(source) {
    if (attached.has(source)) return attached.get(source);
    var address = addresses.get(source);
    var media = document.querySelectorAll('video, audio');
    for (var i = 0; address && i < media.length; i++) if (media[i].currentSrc === address) return media[i];
    return null;
  }

  Source.prototype.addSourceBuffer = function () {
    var buffer = addSourceBuffer.apply(this, arguments);
    if (this === probeSource) return buffer;
    if (needed === null) probe();
    var source = sources.get(this);
    if (!source) {
      source = { object: this, phase: 'before', buffers: [], timer: 0, element: null, start: 0 };
      sources.set(this, source);
    }
    source.buffers.push(buffer);
    var record = { source: source, timescales: null, held: null, hiding: false, gathered: false };
    early.set(buffer, record);
    stateOf(buffer);  // the abort() mend's listeners first: the ones below may stop an event
    // The events of an init segment taken ahead of the media the page
    // appended with it are not the page's: its own come with that media.
    // An error is, and ends the hold of that append.
    ['updatestart', 'update', 'updateend', 'error'].forEach(function (name) {
      listen.call(buffer, name, function (event) {
        if (!record.hiding) return;
        if (name === 'error') {
          record.hiding = false;
          record.held = null;
          return;
        }
        event.stopImmediatePropagation();
        if (name === 'updateend') {
          record.hiding = false;
          if (source.phase === 'done') send(buffer, record);
        }
      });
    });
    return buffer;
  };
  Object.defineProperty(proto, 'updating', {
    configurable: true, enumerable: updating.enumerable,
    get: function () {
      var record = early.get(this);
      return !!(record && record.held) || updating.get.call(this);
    },
  });

  function send(buffer, record) {
    var data = record.held;
    if (!data) return;
    record.held = null;
    try {
      mendedAppend.call(buffer, data);
    } catch (error) {
      failed(buffer);
    }
  }
  // A held append that the engine refused: the source closed or the buffer
  // went while it waited. The page hears of it as of a failed append.
  function failed(buffer) {
    setTimeout(function () {
      buffer.dispatchEvent(new Event('error'));
      buffer.dispatchEvent(new Event('updateend'));
    });
  }
  function release(source) {
    if (source.phase === 'done') return;
    source.phase = 'done';
    clearTimeout(source.timer);
    source.buffers.forEach(function (buffer) {
      var record = early.get(buffer);
      if (!record.hiding) send(buffer, record);
    });
    var waiting = settling.get(source.element);
    if (waiting && waiting.source === source) {
      var settled = function (event) { settle(source.element, waiting, event && event.type === 'emptied'); };
      ['seeked', 'error', 'emptied'].forEach(function (name) { listen.call(source.element, name, settled, { once: true }); });
      setTimeout(settled, SETTLE_LIMIT_MS);
    }
  }

  // The page's own seeks while the start settles: a flush while one track
  // has reached the engine's playsink and the other not is the same
  // deadlock, so they wait for the element's `seeked` (or the limit), and
  // the page reads back what it asked for meanwhile. One made for a source
  // that went (`emptied`) is dropped.
  var settling = new WeakMap();  // element → { source, seek: the page's latest target or null }
  function settle(element, waiting, dropped) {
    if (settling.get(element) !== waiting) return;
    settling.delete(element);
    if (waiting.seek !== null && !dropped) currentTime.set.call(element, waiting.seek);
  }
  Object.defineProperty(HTMLMediaElement.prototype, 'currentTime', {
    configurable: true, enumerable: currentTime.enumerable,
    get: function () {
      var waiting = settling.get(this);
      return waiting && waiting.seek !== null ? waiting.seek : currentTime.get.call(this);
    },
    set: function (value) {
      var waiting = settling.get(this);
      if (waiting && isFinite(value)) waiting.seek = +value;
      else currentTime.set.call(this, value);
    },
  });
  // A first media segment of a source's SourceBuffer, held with where it
  // starts; false where there is nothing to move (a stream that starts at
  // 0, no element). Once every SourceBuffer of the source holds its first
  // (or the limit is past: one may never come), the element goes to the
  // earliest of them, so no track starts ahead of the playhead. (At the
  // latest, behind one track's first sample, this engine ended most starts
  // in MediaError 4 "Failed to push buffer".)
  function gather(source, buffer, record, fragment) {
    var start = startOf(fragment, record.timescales);
    if (start !== null) start = buffer.mode === 'sequence' ? buffer.timestampOffset : start + buffer.timestampOffset;
    if (source.phase === 'before') {
      source.element = start >= 0.001 && isFinite(start) ? elementOf(source.object) : null;
      if (!source.element) {
        source.phase = 'done';
        return false;
      }
      source.phase = 'gathering';
      source.start = start;
      var go = function () { release(source); };
      ['error', 'emptied'].forEach(function (name) { listen.call(source.element, name, go, { once: true }); });
      listen.call(source.object, 'sourceclose', go, { once: true });
      source.timer = setTimeout(function () { seek(source); }, GATHER_LIMIT_MS);
    } else if (start !== null && start < source.start) {
      source.start = start;
    }
    record.gathered = true;
    return true;
  }
  // The seek waits for the element's metadata: one asked for before it is
  // only a start position, which an engine may clamp to the duration of the
  // first init segment without any `seeking` (Chromium does).
  function seek(source) {
    if (source.phase !== 'gathering') return;
    clearTimeout(source.timer);
    source.phase = 'holding';
    var element = source.element;
    var go = function () { release(source); };
    source.timer = setTimeout(go, HOLD_LIMIT_MS);
    var move = function () {
      if (source.phase !== 'holding') return;
      // A seek past the source's duration would stop at its end: the page
      // has not set it yet.
      if (source.object.duration < source.start) {
        release(source);
        return;
      }
      listen.call(element, 'seeking', go, { once: true });
      settling.set(element, { source: source, seek: null });
      currentTime.set.call(element, source.start);
    };
    if (element.readyState >= 1) move();
    else listen.call(element, 'loadedmetadata', move, { once: true });
  }

  proto.appendBuffer = function (data) {
    var record = early.get(this);
    var source = record && record.source;
    var bytes = source && source.phase !== 'done' && needed !== false ? bytesOf(data) : null;
    if (!bytes) return mendedAppend.call(this, data);
    if (record.held) throw new DOMException('An append is still in progress', 'InvalidStateError');
    var split = 0;
    if (bytes.length >= 8 && INIT[type(bytes, 0)]) {
      var end = initEnd(bytes);
      if (end < 0 || end === Infinity) return mendedAppend.call(this, data);
      record.timescales = timescalesOf(bytes.subarray(0, end));
      split = end;
    }
    var fragment = bytes.subarray(split);
    if (fragment.length < 8 || !MEDIA[type(fragment, 0)]) return mendedAppend.call(this, data);
    var buffer = this;
    if (asking) {
      // Nothing is decided before the engine has answered: the append
      // waits for the answer as the page made it, and then goes the way it
      // tells.
      var whole = record.held = bytes.slice();
      answered.push(function () {
        if (record.held !== whole) return;  // aborted meanwhile
        if (needed === false) {
          source.phase = 'done';
          clearTimeout(source.timer);
          send(buffer, record);
          return;
        }
        // The mends on: the early seek, where there is something to move.
        var media = whole.subarray(split);
        if (source.phase === 'done' || (source.phase !== 'holding' && !gather(source, buffer, record, media))) {
          send(buffer, record);
          return;
        }
        record.held = null;
        try {
          hold(buffer, record, whole, split, media);
        } catch (error) {
          failed(buffer);
          return;
        }
        if (source.buffers.every(function (buffer) { return early.get(buffer).gathered; })) seek(source);
      });
      return undefined;
    }
    if (source.phase !== 'holding' && !record.gathered && !gather(source, this, record, fragment)) {
      return mendedAppend.call(this, data);
    }
    hold(buffer, record, bytes, split, fragment);
    if (source.buffers.every(function (buffer) { return early.get(buffer).gathered; })) seek(source);
    return undefined;
  };
  // The media of an append held, its init segment (if it has one) sent
  // ahead, unseen.
  function hold(buffer, record, bytes, split, fragment) {
    // The page may reuse its buffer once appendBuffer returns.
    var media = fragment.slice();
    if (split) {
      mendedAppend.call(buffer, bytes.subarray(0, split));
      record.hiding = true;
    }
    record.held = media;
  }
  proto.abort = function () {
    var record = early.get(this);
    if (record && record.held && !record.hiding) {
      // Nothing of it reached the engine: the page hears the abort() of
      // its append as the standard says.
      record.held = null;
      var buffer = this;
      setTimeout(function () {
        buffer.dispatchEvent(new Event('abort'));
        buffer.dispatchEvent(new Event('updateend'));
      });
    } else if (record) {
      record.held = null;
      record.hiding = false;
    }
    return mendedAbort.call(this);
  };
})();
