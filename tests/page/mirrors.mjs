// Mirror servers for page tests: each mirror answers /healthz the way a test
// asks, serves a small player page at /tvz10/, and records every request it
// sees. One listening socket speaks both http and https (told apart by the
// first byte, 0x16 opens a TLS handshake), so that a browser's
// host-resolver mapping of a name to one port serves both schemes.
//
//   const mirrors = await startMirrors([
//     { name: 'a.test', health: 'up' },
//     { name: 'b.test', health: { https: 'refuse', http: 'up' } },
//     { name: 'c.test', health: 'refuse' },              // nothing listens
//   ]);
//   mirrors.resolverRules   → 'MAP a.test 127.0.0.1:40001, …' for Chromium
//   mirrors.hostsFile       → '127.0.0.1 a.test\n…' for a namespace's /etc/hosts
//   mirrors.requests        → [{ name, scheme, method, path, query, origin, at }]
//   await mirrors.close();
//
// Health behaviours: 'up' (200), 'down' (500), a status number, 'no-cors'
// (200 without Access-Control-Allow-Origin), 'hang' (never answers),
// 'refuse' (the connection is closed at once; for the whole mirror: no
// listener at all). Each mirror may set `address` and `ports` (default
// 127.0.0.1 and one free port), e.g. ports [80, 443] inside a private
// network namespace.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import { Duplex } from 'node:stream';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const TLS_HANDSHAKE = 0x16;
let certificate = null;

// A throw-away self-signed certificate; the browser under test is told to
// accept it.
export function testCertificate() {
  if (!certificate) {
    const dir = mkdtempSync(join(tmpdir(), 'lumaro-cert-'));
    try {
      execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
        '-nodes', '-days', '2', '-subj', '/CN=mirror.test', '-addext', 'subjectAltName=DNS:*.test',
        '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')], { stdio: 'ignore' });
      certificate = { key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) };
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
  return certificate;
}

export function playerPage(name) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Player ${name}</title></head><body>${name}</body></html>`;
}

function answerHealth(response, behaviour) {
  if (behaviour === 'hang') return;
  const status = behaviour === 'up' || behaviour === 'no-cors' ? 200 : behaviour === 'down' ? 500 : behaviour;
  const headers = behaviour === 'no-cors' ? {} : { 'Access-Control-Allow-Origin': '*' };
  response.writeHead(status, { ...headers, 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
  response.end('ok');
}

function healthFor(mirror, scheme) {
  const health = mirror.health ?? 'up';
  return typeof health === 'object' ? health[scheme] ?? 'up' : health;
}

// The socket as a plain stream that starts with the bytes already read. TLS
// reads a network socket's handle directly and would miss them.
function replayed(socket, first) {
  const stream = new Duplex({
    read() {},
    write(chunk, encoding, callback) { socket.write(chunk, encoding, callback); },
    final(callback) { socket.end(callback); },
    destroy(error, callback) { socket.destroy(); callback(error); },
  });
  stream.push(first);
  socket.on('data', (chunk) => stream.push(chunk));
  socket.on('end', () => stream.push(null));
  socket.on('close', () => stream.destroy());
  socket.on('error', () => {});
  return stream;
}

async function freePort(address) {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, address, resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

export async function startMirrors(list) {
  const requests = [];
  const sockets = new Set();
  const listeners = [];
  const mirrors = [];

  function handler(mirror, scheme) {
    return (request, response) => {
      const url = new URL(request.url, 'http://mirror');
      requests.push({ name: mirror.name, scheme, method: request.method, path: url.pathname, query: url.search,
        origin: request.headers.origin ?? null, at: Date.now() });
      if (url.pathname === '/healthz') {
        answerHealth(response, healthFor(mirror, scheme));
      } else if (url.pathname === '/tvz10/') {
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(playerPage(mirror.name));
      } else {
        response.writeHead(404);
        response.end();
      }
    };
  }

  for (const mirror of list) {
    const address = mirror.address ?? '127.0.0.1';
    if (mirror.health === 'refuse') {
      mirrors.push({ name: mirror.name, address, ports: mirror.ports ?? [await freePort(address)] });
      continue;
    }
    const plain = http.createServer(handler(mirror, 'http'));
    const secure = https.createServer(testCertificate(), handler(mirror, 'https'));
    const ports = [];
    for (const wanted of mirror.ports ?? [0]) {
      const listener = net.createServer((socket) => {
        sockets.add(socket);
        socket.on('close', () => sockets.delete(socket));
        socket.once('data', (first) => {
          const scheme = first[0] === TLS_HANDSHAKE ? 'https' : 'http';
          if (healthFor(mirror, scheme) === 'refuse') {
            socket.destroy();
            return;
          }
          (scheme === 'https' ? secure : plain).emit('connection', replayed(socket, first));
        });
      });
      await new Promise((resolve, reject) => {
        listener.once('error', reject);
        listener.listen(wanted, address, resolve);
      });
      listeners.push(listener);
      ports.push(listener.address().port);
    }
    mirrors.push({ name: mirror.name, address, ports });
  }

  return {
    mirrors,
    requests,
    resolverRules: mirrors.map((m) => `MAP ${m.name} ${m.address}:${m.ports[0]}`).join(', '),
    hostsFile: mirrors.map((m) => `${m.address} ${m.name}\n`).join(''),
    healthChecks: (name) => requests.filter((r) => r.name === name && r.path === '/healthz'),
    async close() {
      for (const socket of sockets) socket.destroy();
      await Promise.all(listeners.map((listener) => new Promise((resolve) => listener.close(resolve))));
    },
  };
}
