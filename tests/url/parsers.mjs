// The two parsers side by side: Node's URL (the oracle) and ours, through
// the url_probe program (one JSON string per line in, one result per line out).
import { execFileSync } from 'node:child_process';

export function nodeParse(input) {
  try {
    const url = new URL(input);
    return { ok: true, href: url.href, origin: url.origin };
  } catch {
    return { ok: false };
  }
}

export function probeParse(probe, inputs) {
  const output = execFileSync(probe, {
    input: inputs.map((text) => JSON.stringify(text)).join('\n') + '\n',
    maxBuffer: 1 << 30,
  });
  return output.toString('utf8').trimEnd().split('\n').map((line) => JSON.parse(line));
}
