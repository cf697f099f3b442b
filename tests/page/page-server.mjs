// Serves the real splash page files on 127.0.0.1 the way the host's page
// bundle does: the same content types, a fresh style nonce per document and
// a content policy that admits only the page's own files, so that a page
// needing anything more shows up as a violation. A test may put its own
// mirror list in place of shell/domains.js.
import { createHash, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';

const shell = new URL('../../shell/', import.meta.url);
const TYPES = { '.html': 'text/html', '.svg': 'image/svg+xml', '.js': 'text/javascript' };

const digest = (bytes) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

export function domainsFile(names) {
  return Buffer.from(`window.__DOMAINS__=[${names.map((name) => `"${name}"`).join(',')}];\n`);
}

export async function startPageServer({ domains } = {}) {
  const files = new Map(['index.html', 'logo.svg', 'domains.js', 'boot.js'].map((name) => [`/${name}`, readFileSync(new URL(name, shell))]));
  if (domains) files.set('/domains.js', domainsFile(domains));
  const scripts = [digest(files.get('/boot.js')), digest(files.get('/domains.js'))];
  const requests = [];

  const server = http.createServer((request, response) => {
    const path = new URL(request.url, 'http://page').pathname;
    requests.push(path);
    const key = path === '/' ? '/index.html' : path;
    let body = files.get(key);
    if (!body) {
      response.writeHead(404);
      response.end();
      return;
    }
    const headers = { 'Content-Type': TYPES[key.slice(key.lastIndexOf('.'))] };
    if (key.endsWith('.html')) {
      const nonce = randomBytes(8).readBigUInt64LE().toString();
      body = Buffer.from(body.toString('utf8').replaceAll('__STYLE_NONCE__', nonce));
      headers['Content-Security-Policy'] = [
        "default-src 'self'",
        `script-src 'self' ${scripts.join(' ')}`,
        `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`,
        "connect-src 'self' https: http:",
      ].join('; ');
    }
    response.writeHead(200, headers);
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}
