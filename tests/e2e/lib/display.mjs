// A private X server (Xvfb) with a window manager (openbox), as a user's
// desktop would have, and the X tools the tests read windows with.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const SCREEN = { width: 1920, height: 1080 };

// Polls `test` until it answers something true. A test that throws (a
// screenshot taken while the machine is busy can come out empty) counts as
// not yet; at the deadline its last error is the one reported.
async function until(what, test, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let failure;
    try {
      const value = await test();
      if (value) return value;
    } catch (error) {
      failure = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${failure ? `: ${failure.message}` : ''}`, { cause: failure });
    }
    await sleep(50);
  }
}
export { until };

// A bare X server: Xvfb picks a free display itself and writes its number to fd 3.
// `scale`: a screen of that many pixels per logical one.
export async function startXvfb({ scale = 1 } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${SCREEN.width * scale}x${SCREEN.height * scale}x24`,
    '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let number = '';
  xvfb.stdio[3].setEncoding('utf8');
  xvfb.stdio[3].on('data', (text) => { number += text; });
  await until('Xvfb', () => number.includes('\n'));
  return {
    display: `:${number.trim()}`,
    async stop() {
      if (xvfb.exitCode !== null) return;
      const exited = new Promise((resolve) => xvfb.once('exit', resolve));
      xvfb.kill('SIGTERM');
      await Promise.race([exited, sleep(3000)]);
    },
  };
}

export async function startDisplay() {
  const xvfb = await startXvfb();
  const { display } = xvfb;
  const home = mkdtempSync(join(tmpdir(), 'lumaro-wm-'));
  const env = { ...process.env, DISPLAY: display, HOME: home };
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env });
  await until('the window manager', () => {
    try {
      return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).toString()
        .includes('window id');
    } catch { return false; }
  });
  const x = (command, args) => execFileSync(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] })
    .toString();
  return {
    kind: 'x11',
    display,
    clientEnv: { DISPLAY: display },
    pid: xvfb.pid,
    env,
    x,
    async stop() {
      if (wm.exitCode === null) {
        const exited = new Promise((resolve) => wm.once('exit', resolve));
        wm.kill('SIGTERM');
        await Promise.race([exited, sleep(3000)]);
      }
      await xvfb.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Windows by exact title; `visible` restricts to mapped ones.
export function findWindows(screen, title, { visible = true } = {}) {
  const args = ['search', ...(visible ? ['--onlyvisible'] : []), '--name', `^${title}$`];
  // xdotool exits 1 when nothing matches, and may fail on a window that goes
  // away while it searches: ask again then.
  for (let attempt = 0; attempt < 3; attempt++) {
    try {
      return screen.x('xdotool', args).split('\n').filter(Boolean).map(Number);
    } catch { /* asked again below */ }
  }
  return [];
}

// null once the window has gone.
export function geometry(screen, id) {
  let info;
  try {
    info = screen.x('xwininfo', ['-id', String(id)]);
  } catch {
    return null;
  }
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    mapped: info.includes('IsViewable'),
  };
}

export function property(screen, id, name) {
  try {
    return screen.x('xprop', ['-id', String(id), name]);
  } catch {
    return '';
  }
}

export function activeWindow(screen) {
  try {
    return Number(screen.x('xdotool', ['getactivewindow']).trim());
  } catch {
    return 0;
  }
}

// A close request, as a user's click on the close button.
export function closeWindow(screen, id) {
  screen.x('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
}

// The screen as an ImageMagick-readable PNG, and single pixels of it.
export function screenshot(screen, file) {
  screen.x('import', ['-window', 'root', file]);
  return file;
}

// The pixels of one box of a screenshot, read once: { at(x, y) -> "#rrggbb" }
// with coordinates relative to the box.
export function region(file, box) {
  const data = execFileSync('convert', [file, '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`,
    '+repage', '-depth', '8', 'rgb:-'], { maxBuffer: 64 * 1024 * 1024 });
  const hex = (v) => v.toString(16).padStart(2, '0');
  return {
    ...box,
    at(x, y) {
      const i = (y * box.width + x) * 3;
      return `#${hex(data[i])}${hex(data[i + 1])}${hex(data[i + 2])}`;
    },
    rgb(x, y) {
      const i = (y * box.width + x) * 3;
      return [data[i], data[i + 1], data[i + 2]];
    },
    some(test) {
      for (let i = 0; i < data.length; i += 3) if (test(data[i], data[i + 1], data[i + 2])) return true;
      return false;
    },
  };
}

export function pixel(file, x, y) {
  return region(file, { x, y, width: 1, height: 1 }).at(0, 0);
}
