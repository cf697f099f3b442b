// The whole course on your own desktop, without the operator's servers: a
// private network namespace in which the first mirror name of the built-in
// list answers its health check and serves a small player page, and Lumaro
// started there on your display. Needs root (for the namespace).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startMirrorServerProcess } from '../tests/lib/mirror-server.mjs';
import { createSandbox } from '../tests/e2e/lib/sandbox.mjs';
import { LUMARO, REPO } from '../tests/e2e/lib/harness.mjs';

if (!process.env.DISPLAY) {
  console.error('demo: no DISPLAY; run it from a desktop session (sudo -E keeps DISPLAY and XAUTHORITY)');
  process.exit(2);
}
const domains = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);
const mirror = domains[Math.min(7, domains.length - 1)];  // in the second batch: a pass takes a moment
const sandbox = createSandbox({ [mirror]: '127.0.0.2' });
const player = `document.body.innerHTML = '<h1 style="font-family:sans-serif">Lumaro demo player</h1>'
  + '<p style="font-family:sans-serif">Served by ' + location.host + ' inside the demo sandbox.</p>';`;
const demo = mkdtempSync(join(tmpdir(), 'lumaro-demo-'));
const servers = await startMirrorServerProcess(sandbox.spawn, {
  mirrors: { [mirror]: { health: 'http-only', delayMs: 300, ip: '127.0.0.2' } },
  site: { script: player },
  ports: { http: 80, https: 443 },
}, demo, {
  onRecord: (r) => { if (r.type === 'request') console.log(`mirror: ${r.method} ${r.scheme}://${r.host}${r.path}`); },
});

console.log(`demo: ${mirror} is the only mirror up; close the Lumaro window to end`);
const lumaro = sandbox.spawn(LUMARO, [], { stdio: 'inherit', env: { ...process.env } });
lumaro.once('exit', async (code) => {
  console.log(`demo: Lumaro ended with status ${code}`);
  await servers.close();
  await sandbox.close();
  rmSync(demo, { recursive: true, force: true });
  process.exit(code ?? 1);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => lumaro.kill('SIGTERM'));
