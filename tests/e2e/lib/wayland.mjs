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
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { SCREEN, startXvfb, until } from './display.mjs';

// A click of the pointer, as a user's, in screen pixels: the pointer comes in
// from beside the target and rests there before the button goes down and up,
// so a nested compositor under load has seen it enter the button.
function userClick(env, px, py) {
  tool('xdotool', ['mousemove', '5', '5', 'sleep', '0.3',
    'mousemove', String(px - 40), String(py + 40), 'sleep', '0.3',
    'mousemove', String(px), String(py), 'sleep', '0.5',
    'mousedown', '1', 'sleep', '0.15', 'mouseup', '1'], env);
}

const NOBODY = 65534;

function tool(command, args, env, options = {}) {
  return execFileSync(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'], timeout: 10000, ...options })
    .toString();
}

async function stopChildren(children) {
  for (const child of children) {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await Promise.race([exited, sleep(3000)]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
  }
}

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
  await until('weston', () => existsSync(join(runtime, socket)));
  const toolEnv = { ...env, WAYLAND_DISPLAY: socket };
  // The desktop shell's panel is up once weston is ready for clients.
  await until('the weston desktop', async () => /panel for output/.test(await sceneGraph()), 15000);

  // weston-debug streams until it is stopped; the graph comes at once.
  function sceneGraph() {
    return new Promise((resolve) => {
      const child = spawn('weston-debug', ['scene-graph'], { env: toolEnv, stdio: ['ignore', 'pipe', 'ignore'] });
      let text = '';
      let settle;
      const done = () => { clearTimeout(settle); child.kill('SIGTERM'); resolve(text); };
      const limit = setTimeout(done, 3000);
      child.stdout.on('data', (chunk) => {
        text += chunk;
        clearTimeout(settle);
        settle = setTimeout(() => { clearTimeout(limit); done(); }, 150);
      });
      child.once('exit', () => { clearTimeout(limit); clearTimeout(settle); resolve(text); });
    });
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
    click(px, py) { userClick(env, px, py); },
    // Keys as the user types them, to the window that has weston's focus.
    key(...keys) { tool('xdotool', ['key', ...keys], env); },
    async stop() {
      await stopChildren([weston]);
      await x.stop();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// xwayland: the program joins through mutter's Xwayland, as an X11 client.
export async function startMutter({ xwayland = false } = {}) {
  const root = mkdtempSync(join(tmpdir(), `lumaro-mutter-${process.pid}-`));
  const runtime = join(root, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const x = await startXvfb();
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let address = '';
  bus.stdout.setEncoding('utf8').on('data', (text) => { address += text; });
  await until('the session bus', () => address.includes('\n'));
  const socket = 'lumaro-mutter';
  const env = {
    PATH: process.env.PATH, HOME: root, DISPLAY: x.display, XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: address.trim(), MUTTER_DEBUG_DUMMY_MODE_SPECS: `${SCREEN.width}x${SCREEN.height}`,
  };
  const mutter = spawn('mutter', ['--nested', '--wayland', ...(xwayland ? [] : ['--no-x11']),
    `--wayland-display=${socket}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  mutter.stderr.setEncoding('utf8').on('data', (text) => { log += text; });
  await until('mutter', () => existsSync(join(runtime, socket)), 20000);
  let programEnv = clientEnv(root, join(runtime, socket));
  if (xwayland) {
    const display = await until('Xwayland', () => /Using public X11 display (:\d+)/.exec(log)?.[1]);
    const auth = await until('its authority file', () => readdirSync(runtime).find((n) => n.startsWith('.mutter-Xwaylandauth')));
    programEnv = { GDK_BACKEND: 'x11', DISPLAY: display, XAUTHORITY: join(runtime, auth),
      XDG_RUNTIME_DIR: programEnv.XDG_RUNTIME_DIR };
  }
  return {
    kind: xwayland ? 'xwayland' : 'mutter',
    clientEnv: programEnv,
    // X tools on Xwayland's display, in the shape of display.mjs's `x`.
    ...(xwayland && { x: (command, args) => tool(command, args, { ...env, ...programEnv }) }),
    scale: 1,
    screenshot(file) {
      tool('import', ['-window', 'root', file], env);
      return file;
    },
    click(px, py) { userClick(env, px, py); },
    async stop() {
      await stopChildren([mutter, bus]);
      await x.stop();
      rmSync(root, { recursive: true, force: true });
    },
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
  const ipc = await until('sway', () => readdirSync(runtime).find((name) => name.startsWith('sway-ipc.')));
  await until('the sway socket', () => readdirSync(runtime).find((name) => /^wayland-\d+$/.test(name)));
  const socket = join(runtime, readdirSync(runtime).find((name) => /^wayland-\d+$/.test(name)));
  const swaymsg = (...args) => tool('swaymsg', ['-s', join(runtime, ipc), ...args], env);
  await until('sway outputs', () => { try { return swaymsg('-t', 'get_outputs').includes('HEADLESS-1'); } catch { return false; } });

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
    // The compositor's close request, as a user's keyboard shortcut.
    close(win) { swaymsg(`[con_id=${win.id}]`, 'kill'); },
    async stop() {
      await stopChildren([sway]);
      rmSync(root, { recursive: true, force: true });
    },
  };
}
