// Test servers for the mirrors, the player site and the tests' control host,
// on real HTTP and HTTPS listeners, keeping a record of everything they see.
// The page tests start it in their own process, on free loopback ports, and
// hand Chromium its `resolverRules`. The end-to-end tests run it as a child
// inside a network namespace (startMirrorServerProcess), where each mirror has
// an address of its own on ports 80 and 443 and the namespace's hosts file
// resolves the names. Both return the same object.
//
//   const server = await startMirrorServer({
//     mirrors: { 'a.test': { health: 'up', delayMs: 400 }, 'b.test': { health: { https: 'hang', http: 'refused' } } },
//     site: { status: 503 },
//   });
//   server.resolverRules    'MAP a.test:443 127.0.0.1:40001, …' for Chromium's --host-resolver-rules
//   server.requests(test)   the request records that pass test
//   await server.close();
//
// Options:
//   mirrors  { host: { health = 'up', delayMs = 0, ip = '127.0.0.1' } }; health is a
//            name in HEALTH or SHORTHANDS, a status number, or { https, http } of those
//   site     the player at /tvz10/ of every host: { status = 200, delayMs = 0, hang, hangAfter, script, files }
//            hangAfter: N answers the first N loads of the page and lets the later ones hang
//            files: a folder served under /tvz10/; its index.html, if any, is the page
//            handlers: a module whose answer(url, request, response) sees every /tvz10/
//            request first and says whether it took it (tests/e2e/hostile/site.mjs)
//   steps    the answer of http://control.test/steps (the fixture page's script)
//   tls      { key, cert } as PEM text; by default a fresh test certificate for the mirror names
//   ports    { http, https }; 0 (the default) gives every host a free port of its own
//   control  false: no listener for the control host (a second server beside a first
//            that has it: a mirror that a test kills and starts again)
//
// Records, `time` being Date.now() when the server saw it:
//   { type: 'request', host, scheme, method, path, query, origin, body, time }
//   { type: 'tls-refused', host, scheme: 'https', time }   the client gave up in the handshake
//                                                         (a certificate it does not trust)
//   { type: 'sent', host, scheme, path, query, time }      the whole answer to a request has been
//                                                         handed to the connection
import { createReadStream, createWriteStream, readFileSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { extname, join, resolve, sep } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { testCertificates } from './certificates.mjs';

export const CONTROL_HOST = 'control.test';
export const SITE_PATH = '/tvz10/';

// What a mirror's health endpoint does, for one scheme.
export const HEALTH = {
  up: { status: 200 },
  down: { status: 500 },
  'no-cors': { status: 200, cors: false },  // answers without admitting the page's origin
  hang: { hang: true },                     // takes the request and never answers
  refused: { listen: false },               // nothing listens
};
export const SHORTHANDS = { 'http-only': { https: 'refused', http: 'up' } };

const SCHEMES = ['https', 'http'];
const STANDARD_PORT = { http: 80, https: 443 };
const SHARED_IP = '127.0.0.1';
// No one listens there: the server holds the same port on 127.0.0.1, which
// keeps any wildcard listener off it.
const REFUSING_IP = '127.255.255.254';
const CORS = { 'Access-Control-Allow-Origin': '*' };
const NO_STORE = { 'Cache-Control': 'no-store' };
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.mp4': 'video/mp4', '.m4s': 'video/iso.segment',
  '.m3u8': 'application/vnd.apple.mpegurl', '.ts': 'video/mp2t', '.mpd': 'application/dash+xml',
};

export function healthOf(mirror, scheme) {
  let health = mirror.health ?? 'up';
  health = SHORTHANDS[health] ?? health;
  if (typeof health === 'object') health = health[scheme] ?? 'up';
  if (typeof health === 'number') return { status: health };
  if (!HEALTH[health]) throw new Error(`unknown health ${JSON.stringify(health)}`);
  return HEALTH[health];
}

function sitePage(host, script = '') {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Player ${host}</title></head>
<body style="background:#123456;color:#fff"><h1>Player</h1><script>${script}</script></body></html>`;
}

function answer(response, status, headers, body) {
  response.writeHead(status, headers);
  response.end(body);
}

// One file, whole or the single byte range asked for (media elements seek so).
function sendFile(request, response, file, status = 200) {
  const size = statSync(file).size;
  const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Accept-Ranges': 'bytes', ...NO_STORE };
  const [, first = '', last = ''] = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range ?? '') ?? [];
  if (first || last) {
    const start = first ? Number(first) : Math.max(0, size - Number(last));
    const end = first && last ? Math.min(Number(last), size - 1) : size - 1;
    if (start > end) {
      answer(response, 416, { 'Content-Range': `bytes */${size}` });
      return;
    }
    response.writeHead(206, { ...headers, 'Content-Range': `bytes ${start}-${end}/${size}`, 'Content-Length': end - start + 1 });
    createReadStream(file, { start, end }).pipe(response);
    return;
  }
  response.writeHead(status, { ...headers, 'Content-Length': size });
  createReadStream(file).pipe(response);
}

// A file of the site folder, or null; nothing outside the folder.
function siteFile(folder, path) {
  const root = resolve(folder);
  let file;
  try {
    file = resolve(root, `.${sep}${decodeURIComponent(path.slice(SITE_PATH.length)) || 'index.html'}`);
  } catch {
    return null;  // a broken percent escape
  }
  if (!file.startsWith(root + sep)) return null;
  try {
    return statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

function answerControl({ url, config }, request, response) {
  if (url.pathname === '/steps') answer(response, 200, { ...CORS, 'Content-Type': 'application/json' }, JSON.stringify(config.steps));
  else answer(response, 204, CORS);
}

function answerHealth({ host, scheme, config }, request, response) {
  const mirror = config.mirrors[host];
  if (!mirror) {
    answer(response, 404, CORS);
    return;
  }
  const health = healthOf(mirror, scheme);
  if (health.listen === false) {
    request.socket.destroy();  // shares a listener with hosts that do listen
    return;
  }
  if (health.hang) return;
  setTimeout(() => answer(response, health.status,
    { ...(health.cors === false ? {} : CORS), ...NO_STORE, 'Content-Type': 'text/plain' }, 'ok'), mirror.delayMs ?? 0);
}

function answerSite({ host, url, config, handlers }, request, response) {
  const { site } = config;
  if (handlers?.answer(url, request, response)) return;
  const page = url.pathname === SITE_PATH;
  const file = site.files ? siteFile(site.files, url.pathname) : null;
  if (!page) {
    if (file) sendFile(request, response, file);
    else answer(response, 404);
    return;
  }
  site.loads = (site.loads ?? 0) + 1;
  if (site.hang || site.loads > (site.hangAfter ?? Infinity)) return;
  setTimeout(() => {
    if (file) sendFile(request, response, file, site.status ?? 200);
    else answer(response, site.status ?? 200, { 'Content-Type': 'text/html; charset=utf-8', ...NO_STORE }, sitePage(host, site.script));
  }, site.delayMs ?? 0);
}

// Who answers a request: the first that matches.
const ROUTES = [
  { matches: ({ host }) => host === CONTROL_HOST, answer: answerControl },
  { matches: ({ url }) => url.pathname === '/healthz', answer: answerHealth },
  { matches: ({ url }) => url.pathname.startsWith(SITE_PATH), answer: answerSite },
];

// One listener per scheme, address and port; with free ports, one per scheme and host.
function listenersFor(config) {
  const listeners = new Map();
  const place = (host, ip, scheme) => {
    const port = config.ports[scheme] ?? 0;
    const key = port ? `${scheme} ${ip}:${port}` : `${scheme} ${host}`;
    if (!listeners.has(key)) listeners.set(key, { scheme, ip, port, hosts: [] });
    listeners.get(key).hosts.push(host);
  };
  if (config.control !== false) for (const scheme of SCHEMES) place(CONTROL_HOST, SHARED_IP, scheme);
  for (const [host, mirror] of Object.entries(config.mirrors)) {
    for (const scheme of SCHEMES) {
      if (healthOf(mirror, scheme).listen !== false) place(host, mirror.ip ?? SHARED_IP, scheme);
    }
  }
  return [...listeners.values()];
}

// Every host's standard ports, mapped to where its listeners are.
function resolverRules(config, listeners) {
  const rules = [];
  for (const host of [CONTROL_HOST, ...Object.keys(config.mirrors)]) {
    for (const scheme of SCHEMES) {
      const listener = listeners.find((l) => l.scheme === scheme && l.hosts.includes(host));
      const refusing = listeners.find((l) => l.scheme === scheme && l.ip === SHARED_IP);
      if (!listener && !refusing) continue;
      const to = listener ? `${listener.ip}:${listener.port}` : `${REFUSING_IP}:${refusing.port}`;
      rules.push(`MAP ${host}:${STANDARD_PORT[scheme]} ${to}`);
    }
  }
  return rules.join(', ');
}

// What either way of running the server offers on its records.
function recordsView(records) {
  const requests = (test = () => true) => records.filter((r) => r.type === 'request' && test(r));
  return {
    records,
    requests,
    healthChecks: (host) => requests((r) => r.path === '/healthz' && (host === undefined || r.host === host)),
    // What the pages posted to http://control.test/report.
    reports: () => requests((r) => r.host === CONTROL_HOST && r.path === '/report').map((r) => JSON.parse(r.body)),
  };
}

// `onRecord` also sees each record as it is made.
export async function startMirrorServer(options = {}, { onRecord } = {}) {
  const config = { mirrors: {}, site: {}, steps: [], ports: {}, ...options };
  const handlers = config.site.handlers ? await import(pathToFileURL(config.site.handlers)) : null;
  const records = [];
  const record = (fields) => {
    const made = { ...fields, time: Date.now() };
    records.push(made);
    onRecord?.(made);
  };
  const listeners = listenersFor(config);
  const tls = config.tls ?? testCertificates(Object.keys(config.mirrors));

  const handle = (scheme) => (request, response) => {
    const host = String(request.headers.host ?? '').replace(/:\d+$/, '');
    const url = new URL(request.url, 'http://host.invalid');
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      record({ type: 'request', host, scheme, method: request.method, path: url.pathname, query: url.search,
        origin: request.headers.origin ?? null, body: body || undefined });
      response.once('finish', () => record({ type: 'sent', host, scheme, path: url.pathname, query: url.search }));
      const context = { host, scheme, url, config, handlers };
      const route = ROUTES.find((r) => r.matches(context));
      if (route) route.answer(context, request, response);
      else answer(response, 404, CORS);
    });
  };

  const servers = [];
  const close = async () => {
    await Promise.all(servers.map((server) => new Promise((done) => {
      server.close(done);
      server.closeAllConnections();
    })));
  };
  try {
    for (const listener of listeners) {
      const server = listener.scheme === 'https'
        ? https.createServer({ key: tls.key, cert: tls.cert }, handle('https'))
        : http.createServer(handle('http'));
      server.on('clientError', (error, socket) => socket.destroy());
      if (listener.scheme === 'https') {
        server.on('tlsClientError', (error, socket) => {
          record({ type: 'tls-refused', host: socket.servername || null, scheme: 'https' });
        });
      }
      await new Promise((listening, failed) => {
        server.once('error', failed);
        server.listen(listener.port, listener.ip, listening);
      });
      servers.push(server);
      listener.port = server.address().port;
    }
  } catch (error) {
    await close();
    throw error;
  }
  return { ...recordsView(records), listeners, resolverRules: resolverRules(config, listeners), close };
}

// The server as a child process that `spawn(command, args, options)` starts
// (in a network namespace: the sandbox's spawn). The options go through a file
// in `dir`, as they may hold hundreds of names; each record comes back on one line.
export async function startMirrorServerProcess(spawn, options, dir, { onRecord } = {}) {
  const file = join(dir, 'mirror-server.json');
  writeFileSync(file, JSON.stringify(options));
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url), file], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((done) => child.once('exit', (code, signal) => done(code ?? signal)));
  const records = [];
  const listening = new Promise((started, failed) => {
    createInterface({ input: child.stdout }).on('line', (line) => {
      const message = JSON.parse(line);
      if (message.type === 'listening') {
        started(message.listeners);
        return;
      }
      records.push(message);
      onRecord?.(message);
    });
    exited.then((end) => failed(new Error(`the mirror server ended (${end}) before it listened`)));
  });
  const listeners = await listening;
  return {
    ...recordsView(records),
    listeners,
    async close() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  // Not process.stdout, which writes to a pipe synchronously: while the test
  // is busy and leaves the pipe full, every server here would stop. A file
  // stream writes from the thread pool, and the records wait in memory.
  const out = createWriteStream(null, { fd: 1 });
  const print = (message) => out.write(`${JSON.stringify(message)}\n`);
  const server = await startMirrorServer(JSON.parse(readFileSync(process.argv[2], 'utf8')), { onRecord: print });
  print({ type: 'listening', listeners: server.listeners });
}
