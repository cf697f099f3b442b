// The whole course on your own desktop, without the operator's servers: a
// private network namespace in which the first mirror name of the built-in
// list answers its health check and serves a small player page, and Lumaro
// started there on your display. Needs root (for the namespace).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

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
const config = { listeners: [{ ip: '127.0.0.2', port: 80 }], mirrors: { [mirror]: { health: 'up', delayMs: 300 } },
  site: { script: player } };
const servers = sandbox.spawn('node', [join(REPO, 'tests/e2e/lib/servers.mjs'), JSON.stringify(config)],
  { stdio: ['ignore', 'pipe', 'inherit'] });
createInterface({ input: servers.stdout }).on('line', (line) => {
  const event = JSON.parse(line);
  if (event.type === 'request') console.log(`mirror: ${event.method} ${event.scheme}://${event.host}${event.path}`);
});

console.log(`demo: ${mirror} is the only mirror up; close the Lumaro window to end`);
const lumaro = sandbox.spawn(LUMARO, [], { stdio: 'inherit', env: { ...process.env } });
lumaro.once('exit', (code) => {
  console.log(`demo: Lumaro ended with status ${code}`);
  sandbox.close();
  process.exit(code ?? 1);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => lumaro.kill('SIGTERM'));
