// The player page at /tvz10/ for the mirror server (its `handlers`):
// ?slow=MS answers the first load of the page after MS; ?hang=1 adds an
// image that never comes, so that the load never finishes.
import { readFileSync } from 'node:fs';

const PAGE = readFileSync(new URL('index.html', import.meta.url), 'utf8');
let loads = 0;

export function answer(url, request, response) {
  if (url.pathname === '/tvz10/hang.png') return true;
  if (url.pathname !== '/tvz10/') return false;
  loads++;
  const page = url.searchParams.has('hang') ? PAGE.replace('</body>', '<img src="hang.png" alt=""></body>') : PAGE;
  const send = () => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(page);
  };
  const slow = Number(url.searchParams.get('slow') ?? 0);
  if (loads === 1 && slow) setTimeout(send, slow);
  else send();
  return true;
}
