// A hostile player site: pages that try what a remote site must never do to
// the user, served under /tvz10/hostile/ of the player host by the mirror
// server (startScenario({ site: HOSTILE_SITE })). Each page reports what it
// managed to http://control.test/report as { kind, data }.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const HOSTILE_PATH = '/tvz10/hostile/';
export const HOSTILE_SITE = { handlers: fileURLToPath(import.meta.url) };
const PAGES = dirname(fileURLToPath(import.meta.url));
const REPORT = `function report(kind, data) {
  return fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: kind, data: data }) })
    .catch(function () {});
}`;

const served = new Map();  // page name -> times asked

// Answers the hostile site's paths; false for any other path. A page asked
// for with ?delayFirst=MS answers its first request that much later; in a
// page, /*LOAD*/ stands for the number of times it was served before.
export function answer(url, request, response) {
  if (!url.pathname.startsWith(HOSTILE_PATH)) return false;
  const name = url.pathname.slice(HOSTILE_PATH.length);
  if (name === 'attachment') {
    // A file the page wants on the user's disk: any name, any size.
    const size = Number(url.searchParams.get('bytes') ?? 64);
    response.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': `attachment; filename="${url.searchParams.get('name') ?? 'file.bin'}"`,
      'Content-Length': size,
      'Cache-Control': 'no-store',
    });
    response.end(Buffer.alloc(size, 0x41));
    return true;
  }
  if (name === 'private') {
    // A page behind a password (user, secret), on whichever host asks.
    if (request.headers.authorization === `Basic ${Buffer.from('user:secret').toString('base64')}`) {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      response.end(`<!DOCTYPE html><title>Player</title><script>${REPORT}\nreport('unlocked', { host: location.host });</script>`);
    } else {
      response.writeHead(401, { 'WWW-Authenticate': 'Basic realm="Player TV"', 'Content-Type': 'text/plain' });
      response.end('locked');
    }
    return true;
  }
  if (name === 'redirect') {
    // Where a download link often leads first: elsewhere on the site.
    response.writeHead(302, { Location: `attachment?${url.searchParams.toString()}`, 'Cache-Control': 'no-store' });
    response.end();
    return true;
  }
  if (name === 'attachment-cut') {
    // Half a file, then the connection breaks.
    response.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': 'attachment; filename="broken.bin"',
      'Content-Length': 2 * 1024 * 1024,
    });
    response.write(Buffer.alloc(1024 * 1024, 0x42), () => setTimeout(() => response.destroy(), 300));
    return true;
  }
  let page = null;
  try {
    if (/^[a-z]+\.html$/.test(name)) page = readFileSync(join(PAGES, name), 'utf8');
  } catch { /* answered below */ }
  if (!page) {
    response.writeHead(404);
    response.end();
    return true;
  }
  const times = served.get(name) ?? 0;
  served.set(name, times + 1);
  setTimeout(() => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(page.replace('/*REPORT*/', REPORT).replace('/*LOAD*/', String(times)));
  }, times === 0 ? Number(url.searchParams.get('delayFirst') ?? 0) : 0);
  return true;
}
