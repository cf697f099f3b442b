// A desktop's sound server for a scenario, with a null sink as its only
// output: PulseAudio itself, or PipeWire with its PulseAudio service (what
// GNOME and most current desktops run), each as an ordinary user (nobody)
// with a runtime folder and, for PipeWire, a session bus of its own. The
// programs reach it through PULSE_SERVER, which the engine's sandbox also
// lets through to its web processes. 'none' is a machine without one.
import { execFileSync, spawn } from 'node:child_process';
import { chownSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { stopChildren, until } from './display.mjs';
import { outputFile, processState } from './processes.mjs';

export const SOUND_SERVERS = ['pipewire', 'pulseaudio', 'none'];
const NOBODY = 65534;

// One `pactl list sink-inputs`: each stream's properties that tell what a
// program opened and whether the server plays it.
export function parseSinkInputs(text) {
  return text.split(/^Sink Input #/m).slice(1).map((block) => {
    const field = (name) => new RegExp(`^\\s*${name}: (.*)$`, 'm').exec(block)?.[1]?.trim();
    const property = (name) => new RegExp(`^\\s*${name.replace(/\./g, '\\.')} = "(.*)"$`, 'm').exec(block)?.[1];
    return {
      index: Number(block.slice(0, block.indexOf('\n'))),
      corked: field('Corked') === 'yes',
      mute: field('Mute') === 'yes',
      application: property('application.name') ?? property('application.process.binary'),
      binary: property('application.process.binary'),
      role: property('media.role'),
    };
  });
}

export async function startSoundServer(kind) {
  if (kind === 'none') return { kind, env: {}, sinkInputs: () => [], describe: () => 'no sound server', stop: async () => {} };
  const dir = mkdtempSync(join(tmpdir(), `lumaro-${kind}-`));
  chownSync(dir, NOBODY, NOBODY);
  const socket = join(dir, kind === 'pipewire' ? 'pulse/native' : 'native');
  const env = {
    PATH: process.env.PATH, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_STATE_HOME: join(dir, 'state'), DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(dir, 'bus')}`,
    // No real devices: the null sink is the one output.
    PIPEWIRE_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: join(dir, 'pulse'),
  };
  const children = [];
  const logs = [];
  const run = (command, args) => {
    const log = outputFile(join(dir, `${command}.log`));
    logs.push([command, log]);
    const child = spawn('setpriv', [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', '--', command, ...args],
      { stdio: ['ignore', log.fd, log.fd], env, cwd: dir });
    children.push([command, child]);
    return child;
  };
  const clientEnv = { PULSE_SERVER: `unix:${socket}` };
  const pactl = (...args) => execFileSync('pactl', args, {
    env: { PATH: process.env.PATH, HOME: dir, ...clientEnv }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
    timeout: 10000,
  });
  const describe = () => children.map(([name, child]) => {
    const state = child.exitCode !== null || child.signalCode !== null
      ? `${name} exited (${child.exitCode ?? child.signalCode})` : `${name}: ${processState(child.pid)}`;
    const tail = logs.find(([command]) => command === name)?.[1].text().trim().split('\n').slice(-2).join(' | ');
    return `${state}${tail ? `; its log ends: ${tail}` : ''}`;
  }).join('; ');
  const stop = async () => {
    await stopChildren(children.map(([, child]) => child).reverse());
    for (const [, log] of logs) log.close();
    rmSync(dir, { recursive: true, force: true });
  };
  const ready = (what, test) => until(`${kind}: ${what}`, test, 15000, { context: describe });
  const answers = (...args) => () => { try { return pactl(...args); } catch { return false; } };
  try {
    if (kind === 'pulseaudio') {
      run('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--log-target=stderr',
        '--load=module-null-sink sink_name=null', `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`]);
    } else {
      run('dbus-daemon', ['--session', `--address=${env.DBUS_SESSION_BUS_ADDRESS}`, '--nofork', '--nopidfile']);
      await ready('its session bus', () => existsSync(join(dir, 'bus')));
      run('pipewire', []);
      await ready('pipewire', () => existsSync(join(dir, 'pipewire-0')));
      run('wireplumber', []);
      run('pipewire-pulse', []);
    }
    await ready('its PulseAudio service', answers('info'));
    if (kind === 'pipewire') {
      pactl('load-module', 'module-null-sink', 'sink_name=null');
      await ready('the null sink as the default', () => answers('get-default-sink')()?.trim() === 'null');
    }
  } catch (error) {
    await stop();
    throw error;
  }
  return {
    kind,
    // For the programs that play: the scenario's launch(…, { env }).
    env: clientEnv,
    pactl,
    sinkInputs: () => parseSinkInputs(pactl('list', 'sink-inputs')),
    describe,
    stop,
  };
}
