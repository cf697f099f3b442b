// A player's folder for a test file: its page and a 10 s moving test picture
// (H.264, faststart), made on first use and removed when the process ends.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function clipFolder(page, prefix) {
  let folder;
  return () => {
    if (folder) return folder;
    folder = mkdtempSync(join(tmpdir(), prefix));
    copyFileSync(page, join(folder, 'index.html'));
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
      'testsrc2=size=640x360:rate=25:duration=10', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
      '-movflags', '+faststart', join(folder, 'clip.mp4')]);
    process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
    return folder;
  };
}
