// Runs in every document of the player window, before its own scripts.
// Media Source Extensions keep a SourceBuffer's initialization segment
// across abort(); this engine's append pipeline starts again from nothing
// there, so the media segments appended after an abort() are dropped, with
// no error and nothing buffered. shaka-player calls abort() before each HLS
// segment, so nothing of its HLS plays here. This hands the engine the last
// initialization segment again, ahead of the first media segment after an
// abort(), in the same append: the page sees one append as it made it.
// Only ISO BMFF (MP4) is touched; a transport stream carries its tables in
// every segment.
(function () {
  'use strict';
  var proto = window.SourceBuffer && SourceBuffer.prototype;
  if (!proto || typeof proto.appendBuffer !== 'function' || typeof proto.abort !== 'function') return;
  var append = proto.appendBuffer;
  var abort = proto.abort;
  var changeType = proto.changeType;
  var initSegments = new WeakMap();  // SourceBuffer → its last initialization segment, copied
  var afterAbort = new WeakSet();    // SourceBuffers whose next media segment needs it again

  function bytesOf(data) {
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return null;
  }
  // The type of the first box: "ftyp" or "moov" open an initialization
  // segment; "styp", "sidx", "moof", "emsg" and "prft" a media segment.
  function firstBox(bytes) {
    if (!bytes || bytes.length < 8) return '';
    return String.fromCharCode(bytes[4], bytes[5], bytes[6], bytes[7]);
  }
  var INIT = { ftyp: true, moov: true };
  var MEDIA = { styp: true, sidx: true, moof: true, emsg: true, prft: true };

  proto.appendBuffer = function (data) {
    var bytes = bytesOf(data);
    var box = firstBox(bytes);
    var init = initSegments.get(this);
    var resent = false;
    if (INIT[box]) {
      initSegments.set(this, bytes.slice());
      afterAbort.delete(this);
    } else if (MEDIA[box] && init && afterAbort.has(this)) {
      var joined = new Uint8Array(init.length + bytes.length);
      joined.set(init, 0);
      joined.set(bytes, init.length);
      data = joined;
      resent = true;
    }
    var result = append.call(this, data);
    // Only once the engine has taken it: a refused append (a full buffer)
    // is made again by the page.
    if (resent) afterAbort.delete(this);
    return result;
  };
  proto.abort = function () {
    var result = abort.call(this);
    if (initSegments.has(this)) afterAbort.add(this);
    return result;
  };
  // A new type expects its own initialization segment.
  if (typeof changeType === 'function') {
    proto.changeType = function (type) {
      var result = changeType.call(this, type);
      initSegments.delete(this);
      afterAbort.delete(this);
      return result;
    };
  }
})();
