// Runs the real shell/boot.js in a vm context with scripted stand-ins for the
// browser parts it touches: XMLHttpRequest, timers and Date.now on one fake
// clock, localStorage, console, document, location, the host bridge,
// MediaSource and Tizen. Every observable effect is recorded on the returned
// page object, stamped with the clock time and the tick (one timer callback)
// in which it happened.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const BOOT = readFileSync(new URL('../../shell/boot.js', import.meta.url), 'utf8');

export const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0';
export const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

// A clock of timers that only moves when a test says so.
class FakeClock {
  constructor(start) {
    this.now = start;
    this.tick = 0;
    this.timers = [];
    this.sequence = 0;
  }

  setTimeout(callback, delay = 0) {
    const timer = { id: ++this.sequence, at: this.now + Math.max(0, delay), callback };
    this.timers.push(timer);
    return timer.id;
  }

  clearTimeout(id) {
    this.timers = this.timers.filter((timer) => timer.id !== id);
  }

  // Runs due timers in time order until `ms` have passed or `until()` holds.
  advance(ms, until = () => false) {
    const end = this.now + ms;
    while (!until()) {
      this.timers.sort((a, b) => a.at - b.at || a.id - b.id);
      const timer = this.timers[0];
      if (!timer || timer.at > end) break;
      this.timers.shift();
      this.now = timer.at;
      this.tick += 1;
      timer.callback();
    }
    if (!until()) this.now = Math.max(this.now, end);
  }
}

// health(url) decides each request's fate:
//   { status, after }   final state with that status `after` ms later
//   { error, after }    network error (status 0, then onerror)
//   'timeout'           runs into the request's own time limit
//   'hang'              never settles, whatever the time limit says
//   'throw'             send() throws
function fakeRequestClass(page, clock, health) {
  return class FakeXMLHttpRequest {
    constructor() {
      this.readyState = 0;
      this.status = 0;
      this.timeout = 0;
      this.record = null;
    }

    open(method, url, async) {
      const parsed = new URL(url);
      this.record = {
        method, url, async, scheme: parsed.protocol.slice(0, -1), host: parsed.host,
        openedAt: clock.now, openedTick: clock.tick, settledAt: null, settledTick: null, aborted: false,
      };
      this.readyState = 1;
    }

    send(body) {
      const record = this.record;
      record.body = body;
      record.timeout = this.timeout;
      const fate = health(record.url, record);
      if (fate === 'throw') throw new Error('NetworkError: send failed');
      page.requests.push(record);
      if (fate === 'hang') return;
      if (fate === 'timeout') {
        clock.setTimeout(() => this.settle(0, 'ontimeout'), this.timeout);
        return;
      }
      clock.setTimeout(() => this.settle(fate.error ? 0 : fate.status, fate.error ? 'onerror' : 'onload'), fate.after);
    }

    settle(status, event) {
      if (this.readyState === 4 || this.record.aborted) return;
      this.record.settledAt = clock.now;
      this.record.settledTick = clock.tick;
      this.status = status;
      this.readyState = 4;
      this.onreadystatechange?.();
      this[event]?.();
    }

    // As in a browser: aborting a request in flight raises its final state once more.
    abort() {
      if (this.readyState === 4 || this.readyState === 0) {
        this.readyState = 0;
        return;
      }
      this.record.aborted = true;
      this.record.settledAt = clock.now;
      this.record.settledTick = clock.tick;
      this.status = 0;
      this.readyState = 4;
      this.onreadystatechange?.();
      this.onabort?.();
      this.readyState = 0;
    }
  };
}

function fakeStorage(mode, values) {
  if (mode === 'throws') {
    const fail = () => { throw new Error('SecurityError: storage is disabled'); };
    return { getItem: fail, setItem: fail };
  }
  return {
    getItem: (key) => (values.has(key) ? values.get(key) : null),
    setItem: (key, value) => values.set(key, String(value)),
  };
}

// Options:
//   domains      the list in __DOMAINS__; undefined leaves the global out
//   health       see fakeRequestClass; default: every mirror down after 10 ms
//   stored       initial value under "lum-tv-base"
//   storage      'ok' | 'throws'
//   bridge       define __HOST_BRIDGE__ (recording invoke)
//   devUrl       value of __DEV_URL__
//   language     navigator.language (undefined leaves it out), userAgent
//   media        'yes' | 'no' | 'absent' | 'no-test': MediaSource support
//   tizen        'absent' | 'ok' | 'throws'
//   console      'ok' | 'throws' | 'absent'
//   elements     whether #msg and #ring exist
//   search       location.search ('?failover': the host's search for a mirror again)
export function runBoot(options = {}) {
  const {
    domains, health = () => ({ error: true, after: 10 }), stored, storage = 'ok', bridge = false,
    devUrl, userAgent = WINDOWS_UA, media = 'yes', tizen = 'absent',
    console: consoleMode = 'ok', elements = true, search = '',
  } = options;
  const clock = new FakeClock(1_700_000_000_000);
  const stamp = () => ({ at: clock.now, tick: clock.tick });
  const page = {
    clock, requests: [], logs: [], invocations: [], navigations: [], typeTests: [], exits: 0,
    keyHandlers: [], values: new Map(),
    elements: elements ? { msg: { innerHTML: '' }, ring: { style: {} } } : {},
    pressKey(keyCode) {
      for (const handler of this.keyHandlers) handler({ keyCode, which: keyCode });
    },
  };
  if (stored !== undefined) page.values.set('lum-tv-base', stored);

  const window = {
    XMLHttpRequest: fakeRequestClass(page, clock, health),
    setTimeout: (callback, delay) => clock.setTimeout(callback, delay),
    clearTimeout: (id) => clock.clearTimeout(id),
    Date: class extends Date { static now() { return clock.now; } },
    navigator: { userAgent },
    location: { search, replace: (url) => page.navigations.push({ url, ...stamp() }) },
    document: {
      getElementById: (id) => page.elements[id] ?? null,
      addEventListener: (type, handler) => { if (type === 'keydown') page.keyHandlers.push(handler); },
    },
  };
  const language = 'language' in options ? options.language : 'pt-BR';
  if (language !== undefined) window.navigator.language = language;
  window.localStorage = fakeStorage(storage, page.values);
  if (consoleMode !== 'absent') {
    window.console = {
      log: (...args) => {
        if (consoleMode === 'throws') throw new Error('console is gone');
        page.logs.push({ args, ...stamp() });
      },
    };
  }
  if (domains !== undefined) window.__DOMAINS__ = domains;
  if (devUrl !== undefined) window.__DEV_URL__ = devUrl;
  if (bridge) {
    window.__HOST_BRIDGE__ = {
      invoke: (...args) => {
        page.invocations.push({ args: JSON.parse(JSON.stringify(args)), ...stamp() });
        return new Promise(() => {});
      },
    };
  }
  if (media !== 'absent') {
    window.MediaSource = media === 'no-test' ? function MediaSource() {} : {
      isTypeSupported: (type) => { page.typeTests.push(type); return media === 'yes'; },
    };
  }
  if (tizen !== 'absent') {
    const exit = () => { page.exits += 1; if (tizen === 'throws') throw new Error('exit refused'); };
    window.tizen = { application: { getCurrentApplication: () => ({ exit }) } };
  }

  const context = vm.createContext(window);
  window.window = context;
  vm.runInContext(BOOT, context, { filename: 'boot.js' });
  page.window = context;
  return page;
}

// The https requests of a pass grouped by the tick that opened them: one group per batch.
export function batchesOf(requests) {
  const groups = new Map();
  for (const request of requests.filter((r) => r.scheme === 'https')) {
    if (!groups.has(request.openedTick)) groups.set(request.openedTick, []);
    groups.get(request.openedTick).push(request.host);
  }
  return [...groups.values()];
}

export const logTexts = (page) => page.logs.map((entry) => entry.args.join(' '));
