// Runs inside a test's network namespace: the mirrors, the player site and a
// control host, on real HTTP and HTTPS listeners. Its configuration comes as
// JSON in argv[2]; every request it sees goes to stdout as one JSON line.
//
// config = {
//   listeners: [{ ip, port, tls? }],        tls: { key, cert } paths in config.tls
//   mirrors:   { host: { health: 'up' | '500' | 'hang' | 'no-cors', delayMs? } },
//   site:      { hang?, delayMs?, status?, script? }    served at /tvz10/ of every host
//   steps:     [...]                         handed to the fixture page
// }
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';

const config = JSON.parse(process.argv[2]);
const started = Date.now();

function emit(event) {
  const now = Date.now();
  process.stdout.write(`${JSON.stringify({ ...event, at: now - started, time: now })}\n`);
}

function hostOf(request) {
  return String(request.headers.host || '').replace(/:\d+$/, '');
}

function sitePage() {
  const script = config.site?.script ?? '';
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Player</title></head>
<body style="background:#123456;color:#fff"><h1>Player</h1><script>${script}</script></body></html>`;
}

function handle(request, response, scheme) {
  const host = hostOf(request);
  const url = new URL(request.url, `http://${host || 'localhost'}`);
  let body = '';
  request.on('data', (chunk) => { body += chunk; });
  request.on('end', () => {
    emit({ type: 'request', scheme, host, path: url.pathname, query: url.search, method: request.method,
      origin: request.headers.origin ?? null, body: body || undefined });
    const cors = { 'Access-Control-Allow-Origin': '*' };
    if (host === 'control.test') {
      if (url.pathname === '/steps') {
        response.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
        response.end(JSON.stringify(config.steps ?? []));
      } else {
        response.writeHead(204, cors);
        response.end();
      }
      return;
    }
    if (url.pathname === '/healthz') {
      const mirror = config.mirrors?.[host] ?? { health: 'up' };
      const answer = () => {
        if (mirror.health === 'hang') return;  // never answers
        if (mirror.health === '500') { response.writeHead(500, cors); response.end('down'); return; }
        response.writeHead(200, mirror.health === 'no-cors' ? {} : cors);
        response.end('ok');
      };
      setTimeout(answer, mirror.delayMs ?? 0);
      return;
    }
    if (url.pathname.startsWith('/tvz10')) {
      if (config.site?.hang) return;
      setTimeout(() => {
        response.writeHead(config.site?.status ?? 200,
          { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
        response.end(sitePage());
      }, config.site?.delayMs ?? 0);
      return;
    }
    response.writeHead(404, cors);
    response.end();
  });
}

const tls = config.tls ? { key: readFileSync(config.tls.key), cert: readFileSync(config.tls.cert) } : null;
let listening = 0;
for (const listener of config.listeners) {
  const server = listener.tls
    ? https.createServer(tls, (q, r) => handle(q, r, 'https'))
    : http.createServer((q, r) => handle(q, r, 'http'));
  server.on('clientError', (error, socket) => socket.destroy());
  // An https attempt that the client gives up in the handshake (a certificate
  // it does not trust) never becomes a request: record it all the same.
  server.on('tlsClientError', (error, socket) => {
    emit({ type: 'tls-refused', host: socket.servername ?? null, ip: listener.ip });
  });
  server.listen(listener.port, listener.ip, () => {
    if (++listening === config.listeners.length) emit({ type: 'ready' });
  });
}
