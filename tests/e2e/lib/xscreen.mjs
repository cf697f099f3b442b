// A minimal X11 client that reads pixels straight from the X server: one
// GetImage request per poll, on one socket, so polling costs a few ms
// rather than a process start per screenshot.
import { createConnection } from 'node:net';

const GET_IMAGE = 73;
const Z_PIXMAP = 2;

export async function openScreen(display) {
  const number = /^:(\d+)/.exec(display)?.[1];
  if (number === undefined) throw new Error(`not a local display: ${display}`);
  const socket = createConnection(`/tmp/.X11-unix/X${number}`);
  let buffer = Buffer.alloc(0);
  let wanted = null;  // { bytes(buffer) -> length needed or 0, done(buffer) }
  socket.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    while (wanted) {
      const length = wanted.bytes(buffer);
      if (!length || buffer.length < length) return;
      const message = buffer.subarray(0, length);
      buffer = buffer.subarray(length);
      const { done } = wanted;
      wanted = null;
      done(message);
    }
  });
  const read = (bytes) => new Promise((resolve) => {
    wanted = { bytes, done: resolve };
    socket.emit('data', Buffer.alloc(0));
  });
  await new Promise((resolve, reject) => socket.once('connect', resolve).once('error', reject));

  // Connection set-up, little-endian, protocol 11.0, no authorisation
  // (the benchmark's Xvfb runs without any).
  const hello = Buffer.alloc(12);
  hello.write('l', 0);
  hello.writeUInt16LE(11, 2);
  socket.write(hello);
  const setup = await read((b) => (b.length >= 8 ? 8 + b.readUInt16LE(6) * 4 : 0));
  if (setup[0] !== 1) throw new Error('the X server refused the connection');
  const vendorLength = setup.readUInt16LE(24);
  const formats = setup[29];
  const root = setup.readUInt32LE(40 + Math.ceil(vendorLength / 4) * 4 + formats * 8);

  // The pixels of a box of the root window, 32 bits each: blue, green, red, pad.
  async function pixels({ x, y, width, height }) {
    const request = Buffer.alloc(20);
    request.writeUInt8(GET_IMAGE, 0);
    request.writeUInt8(Z_PIXMAP, 1);
    request.writeUInt16LE(5, 2);
    request.writeUInt32LE(root, 4);
    request.writeInt16LE(x, 8);
    request.writeInt16LE(y, 10);
    request.writeUInt16LE(width, 12);
    request.writeUInt16LE(height, 14);
    request.writeUInt32LE(0xffffffff, 16);
    socket.write(request);
    const reply = await read((b) => {
      if (b.length < 32) return 0;
      return b[0] === 1 ? 32 + b.readUInt32LE(4) * 4 : 32;  // a reply, or an error
    });
    if (reply[0] !== 1) throw new Error(`GetImage failed with X error ${reply[1]}`);
    return reply.subarray(32);
  }

  return { pixels, close: () => socket.destroy() };
}

// Pixels of the box that pass `test(red, green, blue)`.
export async function countPixels(screen, box, test) {
  const data = await screen.pixels(box);
  let count = 0;
  for (let i = 0; i < data.length; i += 4) if (test(data[i + 2], data[i + 1], data[i])) count++;
  return count;
}

// Reads `box` again and again, one GetImage after another, until
// `done(changes)` answers true, and keeps each change of what it shows:
// [{ at (ms since the call), kind: classify(pixels), pixels }], pixels as
// `screen.pixels` gives them.
export async function recordFrames(screen, box, classify, done) {
  const changes = [];
  const started = performance.now();
  while (!(await done(changes))) {
    const pixels = Buffer.from(await screen.pixels(box));
    const kind = classify(pixels);
    if (changes.at(-1)?.kind !== kind) changes.push({ at: performance.now() - started, kind, pixels });
  }
  return changes;
}

// [red, green, blue] of the pixel at (x, y) of a box `width` pixels wide.
export function rgbAt(pixels, width, x, y) {
  const i = (y * width + x) * 4;
  return [pixels[i + 2], pixels[i + 1], pixels[i]];
}
