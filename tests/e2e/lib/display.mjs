// A private X server (Xvfb) with a window manager (openbox), as a user's
// desktop would have, and the X tools the tests read windows with.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { availableParallelism, cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const SCREEN = { width: 1920, height: 1080 };

// How much longer than on a quiet machine with many cores a wait may take
// here: LUMARO_TIME_FACTOR (CI and slow machines raise it), raised further
// for few cores (the ones this process may run on) and for a machine that
// has more runnable tasks than cores.
export function timeFactor() {
  const given = Number(process.env.LUMARO_TIME_FACTOR) || 1;
  const fewCores = Math.max(1, 6 / availableParallelism());
  const busy = Math.max(1, loadavg()[0] / cpus().length);
  return Math.max(given, Math.min(10, Math.round(fewCores * busy * 10) / 10));
}

// A time limit written for a quiet machine, as it holds here.
export function scaled(ms) {
  return Math.round(ms * timeFactor());
}

// Polls `test` until it answers something true; `timeoutMs` is for a quiet
// machine and is scaled. A test that throws (a screenshot taken while the
// machine is busy can come out empty) counts as not yet. `test` may call its
// argument, `see(value)`, with what it found instead; at the deadline the
// failure names what was awaited, the last thing seen or the last error,
// and whatever `context()` adds (the state of the processes involved).
async function until(what, test, timeoutMs = 15000, { context } = {}) {
  const limit = scaled(timeoutMs);
  const started = Date.now();
  let seen;
  const see = (value) => { seen = value; };
  for (;;) {
    let failure;
    try {
      const value = await test(see);
      if (value) return value;
    } catch (error) {
      failure = error;
    }
    if (Date.now() - started > limit) {
      const parts = [`timed out after ${((Date.now() - started) / 1000).toFixed(1)} s waiting for ${what}`
        + ` (limit ${timeoutMs} ms × time factor ${(limit / timeoutMs).toFixed(1)})`];
      if (seen !== undefined) parts.push(`last seen: ${typeof seen === 'string' ? seen : JSON.stringify(seen)}`);
      if (failure) parts.push(`last error: ${failure.message}`);
      const more = context?.();
      if (more) parts.push(more);
      throw new Error(parts.join('; '), { cause: failure });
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
  const stop = () => stopChildren([xvfb]);
  try {
    await until('Xvfb', () => number.includes('\n'));
  } catch (error) {
    await stop();
    throw error;
  }
  return { display: `:${number.trim()}`, pid: xvfb.pid, stop };
}

// Ends children of ours: SIGTERM, and SIGKILL for one that does not go.
export async function stopChildren(children) {
  for (const child of children) {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await Promise.race([exited, sleep(scaled(3000))]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
  }
}

// One run of an X tool. It blocks this process, so it has a time limit, and
// no child of ours may meanwhile depend on this process reading a pipe.
export function xTool(command, args, env, options = {}) {
  return execFileSync(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'], timeout: scaled(10000), ...options })
    .toString();
}

// The root window as a PNG. xwd and convert rather than ImageMagick's
// import, which can hang on an X server that a nested compositor draws into.
export function xScreenshot(env, file) {
  const dump = `${file}.xwd`;
  xTool('xwd', ['-root', '-silent', '-out', dump], env);
  try {
    xTool('convert', [`xwd:${dump}`, `png:${file}`], env);
  } finally {
    rmSync(dump, { force: true });
  }
  return file;
}

export async function startDisplay() {
  const xvfb = await startXvfb();
  const { display } = xvfb;
  const home = mkdtempSync(join(tmpdir(), 'lumaro-wm-'));
  const env = { ...process.env, DISPLAY: display, HOME: home };
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env });
  try {
    await until('the window manager', () => {
      try {
        return xTool('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], env).includes('window id');
      } catch { return false; }
    });
  } catch (error) {
    await stopChildren([wm]);
    await xvfb.stop();
    rmSync(home, { recursive: true, force: true });
    throw error;
  }
  const x = (command, args) => xTool(command, args, env);
  return {
    kind: 'x11',
    display,
    clientEnv: { DISPLAY: display },
    pid: xvfb.pid,
    // For a failure's message (harness.mjs).
    processes: { 'the X server': xvfb.pid, openbox: wm.pid },
    env,
    x,
    screenshot: (file) => xScreenshot(env, file),
    async stop() {
      await stopChildren([wm]);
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

// The user turning to a window: asks the window manager to activate it,
// again at each look, until it is the active one, and returns then. Keys
// sent before go to the window that had the focus, and a single request can
// go unheeded (the window manager need not give a new window the focus over
// the one the user was clicking in). A focus seen can be one that an earlier
// request, not yet handled, is about to take away: the user's clicks into a
// window, or the program's own activation of another. With `via`, the
// window they went to: it is given the focus first, and the window manager
// handles those requests before the one for `id`, so a focus seen after
// that one stays. `waitFor` is until() or a scenario's own (which adds its
// programs' state to a failure).
export async function focusWindow(screen, id, name = `window ${id}`, waitFor = until, { via } = {}) {
  if (via !== undefined) await focusWindow(screen, via, `window ${via}, on the way to ${name},`, waitFor);
  return waitFor(`${name} to take the focus`, (see) => {
    screen.x('xdotool', ['windowactivate', String(id)]);
    const active = activeWindow(screen);
    see(`the active window: ${active || 'none'}`);
    return active === id;
  });
}

// A close request, as a user's click on the close button.
export function closeWindow(screen, id) {
  screen.x('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
}

// The screen as an ImageMagick-readable PNG, and single pixels of it.
export function screenshot(screen, file) {
  return screen.screenshot(file);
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
