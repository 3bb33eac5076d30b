// What the studio's browser tests share: a folder of rendered lines, a running `varno studio`,
// and Debian's chromium driven headless by puppeteer-core (never a downloaded browser).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

export const varno = process.env.VARNO;
export const workDir = process.env.WORK_DIR || fs.mkdtempSync('/tmp/studio-test-');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

export function freshDir(name) {
  const dir = path.join(workDir, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// COUNT lines of LENGTH characters in a new folder; returns the folder and the truth of each line.
export function makeLines(name, count, length) {
  const dir = freshDir(name);
  execFileSync(process.env.MAKE_LINES, [dir, String(count), String(length)]);
  const lines = JSON.parse(fs.readFileSync(path.join(dir, 'lines.json'), 'utf8'));
  return { dir, lines };
}

// Starts `varno studio DIR --port 0` and resolves when it prints its URL.
export function startStudio(dir, extra = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(varno, ['studio', dir, '--port', '0', ...extra], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '', err = '';
    const timer = setTimeout(() => reject(new Error('varno studio printed no URL: ' + out + err)), 20000);
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/open (http:\/\/[^\s]+)/);
      if (m) {
        clearTimeout(timer);
        const url = new URL(m[1]);
        resolve({ child, url: m[1], origin: url.origin, port: Number(url.port), token: url.searchParams.get('token'),
          stop: () => new Promise((done) => { child.once('exit', done); child.kill('SIGTERM'); }) });
      }
    });
    child.once('exit', (code) => reject(new Error(`varno studio ended (${code}): ${err}`)));
  });
}

export async function launchBrowser() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${freshDir('profile-' + process.pid + '-' + Date.now())}`],
  });
}

// Runs the named steps in order, printing each; the first failure ends the test with exit code 1.
export async function run(steps, cleanup) {
  let failed = false;
  for (const [name, step] of steps) {
    try {
      await step();
      console.log('ok   ' + name);
    } catch (e) {
      console.log('FAIL ' + name + '\n' + (e.stack || e));
      failed = true;
      break;
    }
  }
  try { await cleanup(); } catch (e) { console.log('cleanup: ' + e); }
  process.exit(failed ? 1 : 0);
}
