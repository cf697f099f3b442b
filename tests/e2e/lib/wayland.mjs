// Wayland compositors for the end-to-end runs, with the same shape as an X
// display of display.mjs: `clientEnv` for the program, `windows()` (the
// compositor's own view of the toplevels), `screenshot(file)`, `close(win)`,
// `stop()`.
//
// weston: its X11 backend in a private Xvfb, so a test can click like a user
// (weston's headless backend has no input device at all); pixman renderer,
// `--debug` for weston-screenshooter and the scene graph that tells where
// each window is.
// mutter (GNOME's compositor): nested in a private Xvfb, with a session bus
// of its own; it tells nothing about its windows, so tests find them by
// their pixels, and click as a user would.
// sway: headless, as the unprivileged user 65534 (sway refuses root); grim
// for screenshots, swaymsg for the tree and close requests.
import { execFile, spawn } from 'node:child_process';
import {
  chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { SCREEN, scaled, startXvfb, stopChildren, until, xScreenshot, xTool } from './display.mjs';
import { outputFile } from './processes.mjs';

// A click of the pointer, as a user's, in screen pixels. The button goes
// down only once `seen()` tells that the pointer's arrival on the target has
// reached whoever must see it. Nested mutter tells a Wayland client where the
// pointer is only when it enters a surface, not as it moves within one, and
// may take a press before a motion (weston starts to follow the pointer only
// once it has been to the top left corner): so the pointer comes from that
// corner, enters 40 px left of and below the target, leaves, and enters
// again on the target itself, until the client has seen both. Without a
// witness the pointer rests a moment instead.
async function userClick(env, px, py, seen) {
  const away = [5, 5];
  const approach = () => tool('xdotool', ['mousemove', ...away.map(String), 'mousemove', String(px - 40), String(py + 40),
    'mousemove', ...away.map(String), 'mousemove', String(px), String(py)], env);
  approach();
  if (seen) {
    let polls = 0;
    await until(`the pointer's move onto (${px}, ${py}) to be seen`, (see) => {
      if (seen(see)) return true;
      if (++polls % 10 === 0) approach();
      return false;
    }, 5000);
  } else {
    tool('xdotool', ['sleep', '0.5'], env);
  }
  tool('xdotool', ['mousedown', '1', 'mouseup', '1'], env);
}

// Where a Wayland client was told the pointer is, from its WAYLAND_DEBUG=client
// output (`text`): the positions of its wl_pointer enter and motion events,
// in surface coordinates, oldest first.
export function pointerEvents(text) {
  const pattern = /wl_pointer@\d+\.(?:enter\(\d+, wl_surface@\d+, |motion\(\d+, )(-?[\d.]+), (-?[\d.]+)\)/g;
  return [...text.matchAll(pattern)].map((m) => ({ x: Number(m[1]), y: Number(m[2]) }));
}

// A witness for userClick in a Wayland client's WAYLAND_DEBUG output (a
// getter, e.g. a run's stderr): made before the click, it answers true once
// the client's last pointer position is 40 px right of and above (within a
// pixel) one it was told before.
export function pointerMoveSeen(output) {
  const from = output().length;
  return (see) => {
    const events = pointerEvents(output().slice(from));
    see(events.slice(-4));
    const last = events.at(-1);
    return events.slice(0, -1).some((e) => Math.abs(last.x - e.x - 40) <= 1 && Math.abs(last.y - e.y + 40) <= 1);
  };
}

const NOBODY = 65534;

const tool = xTool;

// A runtime folder for the program itself (0700, as XDG wants), next to the
// compositor's: the program reaches the compositor by the socket's full path.
function clientEnv(root, socket) {
  const runtime = join(root, 'client-runtime');
  mkdirSync(runtime, { mode: 0o700 });
  return { GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: socket, XDG_RUNTIME_DIR: runtime };
}

// weston's scene graph: every xdg toplevel with its surface box (shadow
// margins included) and the process that owns it.
function westonViews(text) {
  const views = [];
  const pattern = /role xdg_toplevel, PID (\d+), surface ID \d+, top-level window '([^']*)' of ([^,]*),[^\n]*\n\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)/g;
  for (const m of text.matchAll(pattern)) {
    const [x, y, right, bottom] = m.slice(4, 8).map(Number);
    views.push({ pid: Number(m[1]), title: m[2], app: m[3], x, y, width: right - x, height: bottom - y });
  }
  return views;
}

export async function startWeston({ scale = 1 } = {}) {
  const root = mkdtempSync(join(tmpdir(), `lumaro-weston-${process.pid}-`));
  const runtime = join(root, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const x = await startXvfb({ scale });
  const socket = 'lumaro-weston';
  const env = { PATH: process.env.PATH, HOME: root, DISPLAY: x.display, XDG_RUNTIME_DIR: runtime };
  const weston = spawn('weston', ['--backend=x11-backend.so', '--use-pixman', `--width=${SCREEN.width}`,
    `--height=${SCREEN.height}`, `--scale=${scale}`, '--debug', `--socket=${socket}`, '--idle-time=0',
    '--no-config'], { env, stdio: 'ignore' });
  const toolEnv = { ...env, WAYLAND_DISPLAY: socket };
  let graphs = 0;
  const stop = async () => {
    await stopChildren([weston]);
    await x.stop();
    rmSync(root, { recursive: true, force: true });
  };
  try {
    await until('weston', () => existsSync(join(runtime, socket)));
    // The desktop shell's panel is up once weston is ready for clients.
    await until('the weston desktop', async () => /panel for output/.test(await sceneGraph()), 15000);
  } catch (error) {
    await stop();
    throw error;
  }

  // weston-debug writes the graph to a file and ends.
  async function sceneGraph() {
    const file = join(root, `scene-graph-${graphs++}.txt`);
    await new Promise((resolve) => {
      execFile('weston-debug', ['-o', file, 'scene-graph'], { env: toolEnv, timeout: scaled(10000) }, resolve);
    });
    try {
      return readFileSync(file, 'utf8');
    } catch {
      return '';
    } finally {
      rmSync(file, { force: true });
    }
  }

  return {
    kind: 'weston',
    clientEnv: clientEnv(root, join(runtime, socket)),
    scale,
    // Boxes in logical pixels; weston tells nothing about focus.
    windows: async () => westonViews(await sceneGraph()),
    screenshot(file) {
      const dir = mkdtempSync(join(root, 'shot-'));
      tool('weston-screenshooter', [], toolEnv, { cwd: dir });
      const [made] = readdirSync(dir);
      renameSync(join(dir, made), file);
      rmSync(dir, { recursive: true, force: true });
      return file;
    },
    processes: { weston: weston.pid, 'the X server': x.pid },
    // `seen`: a witness of the pointer's move (pointerMoveSeen).
    click(px, py, { seen } = {}) { return userClick(env, px, py, seen); },
    // Keys as the user types them, to the window that has weston's focus.
    key(...keys) { tool('xdotool', ['key', ...keys], env); },
    stop,
  };
}

class DisplayTaken extends Error {
  constructor(display) {
    super(`another X server answers on Xwayland's display ${display}`);
  }
}

// xwayland: the program joins through mutter's Xwayland, as an X11 client.
export async function startMutter({ xwayland = false } = {}, attempt = 1) {
  const root = mkdtempSync(join(tmpdir(), `lumaro-mutter-${process.pid}-`));
  const runtime = join(root, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const x = await startXvfb();
  let bus;
  let mutter;
  let log;
  const stop = async () => {
    await stopChildren([mutter, bus].filter(Boolean));
    log?.close();
    await x.stop();
    rmSync(root, { recursive: true, force: true });
  };
  let env;
  let programEnv;
  try {
    bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let address = '';
    bus.stdout.setEncoding('utf8').on('data', (text) => { address += text; });
    await until('the session bus', () => address.includes('\n'));
    const socket = 'lumaro-mutter';
    env = {
      PATH: process.env.PATH, HOME: root, DISPLAY: x.display, XDG_RUNTIME_DIR: runtime,
      DBUS_SESSION_BUS_ADDRESS: address.trim(), MUTTER_DEBUG_DUMMY_MODE_SPECS: `${SCREEN.width}x${SCREEN.height}`,
    };
    // Its log goes to a file, never to a pipe that could fill.
    log = outputFile(join(root, 'mutter.log'));
    mutter = spawn('mutter', ['--nested', '--wayland', ...(xwayland ? [] : ['--no-x11']),
      `--wayland-display=${socket}`], { env, stdio: ['ignore', 'ignore', log.fd] });
    const mutterLog = () => `mutter's log ends: ${log.text().trim().split('\n').slice(-3).join(' | ')}`;
    await until('mutter', () => existsSync(join(runtime, socket)), 20000, { context: mutterLog });
    programEnv = clientEnv(root, join(runtime, socket));
    if (xwayland) {
      const display = await until('Xwayland', () => /Using public X11 display (:\d+)/.exec(log.text())?.[1], 15000,
        { context: mutterLog });
      const auth = await until('its authority file', () => readdirSync(runtime).find((n) => n.startsWith('.mutter-Xwaylandauth')));
      programEnv = { GDK_BACKEND: 'x11', DISPLAY: display, XAUTHORITY: join(runtime, auth),
        XDG_RUNTIME_DIR: programEnv.XDG_RUNTIME_DIR };
      // Xwayland takes clients a few seconds after mutter has named its
      // display and key file; a client that comes earlier is refused
      // ("cannot open the display"). Asked from a network namespace of its
      // own, as the program in its sandbox asks: by the socket file alone.
      // Now and then another X server of the machine answers there (two
      // servers of a busy machine that took one display number): mutter
      // starts again on another.
      const xwaylandEnv = { ...env, ...programEnv };
      const answer = await until('Xwayland to take an X client with that key, with mutter its window manager', (see) => {
        try {
          if (statSync(programEnv.XAUTHORITY).size === 0) return null;
          const check = /window id # (0x[0-9a-f]+)/.exec(tool('unshare', ['-n', 'xprop', '-root', '_NET_SUPPORTING_WM_CHECK'],
            xwaylandEnv))?.[1];
          const manager = check && /= "(.*)"/.exec(tool('unshare', ['-n', 'xprop', '-id', check, '_NET_WM_NAME'], xwaylandEnv))?.[1];
          see(`window manager ${manager}`);
          if (!manager) return null;
          return manager === 'Mutter' ? 'ours' : 'another';
        } catch {
          return null;
        }
      }, 20000, { context: mutterLog });
      if (answer === 'another') throw new DisplayTaken(display);
    }
  } catch (error) {
    await stop();
    if (error instanceof DisplayTaken && attempt < 3) return startMutter({ xwayland }, attempt + 1);
    throw error;
  }
  // X tools on Xwayland's display, in the shape of display.mjs's `x`.
  const onXwayland = (command, args) => tool(command, args, { ...env, ...programEnv });
  // An X client sees the pointer once mutter has moved Xwayland's to it.
  const xwaylandPointerAt = (px, py) => (see) => {
    const at = onXwayland('xdotool', ['getmouselocation']);
    see(`Xwayland's pointer at ${at.trim()}`);
    const [, ax, ay] = /x:(-?\d+) y:(-?\d+)/.exec(at) ?? [];
    return Number(ax) === px && Number(ay) === py;
  };
  return {
    kind: xwayland ? 'xwayland' : 'mutter',
    clientEnv: programEnv,
    ...(xwayland && { x: onXwayland }),
    processes: { mutter: mutter.pid, 'the X server': x.pid },
    hostDisplay: x.display,  // the X server mutter is nested in
    scale: 1,
    screenshot: (file) => xScreenshot(env, file),
    // `seen`: a witness of the pointer's move (pointerMoveSeen for a Wayland
    // client); an X client's is Xwayland's pointer.
    click(px, py, { seen = xwayland ? xwaylandPointerAt(px, py) : undefined } = {}) {
      return userClick(env, px, py, seen);
    },
    stop,
  };
}

// sway's tree, flattened to its application windows: `rect` is the client
// area, `deco` the title bar sway draws itself (height 0 when it draws none).
function swayWindows(tree) {
  const found = [];
  const walk = (node) => {
    if (node.pid) {
      found.push({
        id: node.id, pid: node.pid, title: node.name, app: node.app_id, focused: node.focused,
        floating: node.type === 'floating_con', border: node.border, visible: node.visible,
        x: node.rect.x, y: node.rect.y, width: node.rect.width, height: node.rect.height,
        deco: node.border === 'normal' ? node.deco_rect.height : 0,
      });
    }
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(tree);
  return found;
}

export async function startSway({ config = [] } = {}) {
  const root = mkdtempSync(join(tmpdir(), `lumaro-sway-${process.pid}-`));
  // sway's own folders belong to the user it runs as.
  chmodSync(root, 0o711);
  const runtime = join(root, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  chownSync(runtime, NOBODY, NOBODY);
  const configFile = join(root, 'config');
  writeFileSync(configFile, [`output HEADLESS-1 resolution ${SCREEN.width}x${SCREEN.height} position 0 0`,
    'default_border normal', ...config, ''].join('\n'));
  chmodSync(configFile, 0o644);
  const env = {
    PATH: process.env.PATH, HOME: runtime, XDG_RUNTIME_DIR: runtime,
    WLR_BACKENDS: 'headless', WLR_RENDERER: 'pixman', WLR_LIBINPUT_NO_DEVICES: '1',
  };
  const sway = spawn('setpriv', [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', 'sway', '-c', configFile],
    { env, stdio: 'ignore' });
  const stop = async () => {
    await stopChildren([sway]);
    rmSync(root, { recursive: true, force: true });
  };
  let ipc;
  let socket;
  const swaymsg = (...args) => tool('swaymsg', ['-s', join(runtime, ipc), ...args], env);
  try {
    ipc = await until('sway', () => readdirSync(runtime).find((name) => name.startsWith('sway-ipc.')));
    socket = join(runtime, await until('the sway socket', () => readdirSync(runtime).find((name) => /^wayland-\d+$/.test(name))));
    await until('sway outputs', () => { try { return swaymsg('-t', 'get_outputs').includes('HEADLESS-1'); } catch { return false; } });
  } catch (error) {
    await stop();
    throw error;
  }

  return {
    kind: 'sway',
    // As sway gives the programs it starts.
    clientEnv: { ...clientEnv(root, socket), SWAYSOCK: join(runtime, ipc) },
    scale: 1,
    swaymsg,
    windows: async () => swayWindows(JSON.parse(swaymsg('-t', 'get_tree'))),
    screenshot(file) {
      tool('grim', [file], { ...env, WAYLAND_DISPLAY: socket });
      return file;
    },
    processes: { sway: sway.pid },
    // The compositor's close request, as a user's keyboard shortcut.
    close(win) { swaymsg(`[con_id=${win.id}]`, 'kill'); },
    stop,
  };
}
