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
// document and only when a page first calls abort() after an MP4
// initialization segment: a tiny stream of its own is appended as init,
// abort(), media, and the mend stays on only if nothing was buffered. Until
// that answer comes (or when it cannot be had) the mend is on: an
// initialization segment appended again is harmless where it is kept.
// Only ISO BMFF (MP4) is touched; a transport stream carries its tables in
// every segment.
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
  var states = new WeakMap();  // SourceBuffer → its state (below)
  var needed = null;  // does the engine forget at abort()? null until it has answered
  var probing = false;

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
  function probe() {
    if (probing || !Source || !objectURL || !Source.isTypeSupported || !Source.isTypeSupported(PROBE_TYPE)) return;
    probing = true;
    try {
      var source = new Source();
      var video = createElement.call(document, 'video');
      video.muted = true;
      listen.call(source, 'sourceopen', function () {
        URL.revokeObjectURL(video.src);
        var buffer = source.addSourceBuffer(PROBE_TYPE);
        buffer.mode = 'sequence';
        var step = 0;
        listen.call(buffer, 'updateend', function () {
          if (++step === 1) {
            abort.call(buffer);
            append.call(buffer, decoded(PROBE_MEDIA));
          } else {
            needed = buffer.buffered.length === 0;
            video.removeAttribute('src');
            video.load();
          }
        });
        append.call(buffer, decoded(PROBE_INIT));
      });
      video.src = objectURL.call(URL, source);
    } catch (error) {
      // No answer: the mend stays on.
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
})();
