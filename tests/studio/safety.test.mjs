// The studio's server against requests that must not be served: paths outside the folder
// (symlinks included), other sites (Origin), other names for the server (Host, as in DNS
// rebinding), a missing or wrong token, and oversized bodies. Plain HTTP: no browser needed.
import { strict as assert } from 'node:assert';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { freshDir, makeLines, run, startStudio } from './harness.mjs';

const { dir } = makeLines('safety', 2, 4);
const outside = freshDir('safety-outside');
fs.copyFileSync(path.join(dir, 'line-001.png'), path.join(outside, 'secret.png'));
fs.symlinkSync(path.join(outside, 'secret.png'), path.join(dir, 'escape.png'));
fs.symlinkSync(outside, path.join(dir, 'escape-dir'));
let studio;

// A raw request: the path is sent exactly as given (no normalising of "..").
function request(method, target, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: studio.port, method, path: target, headers, setHost: false }, (res) => {
      let data = '';
      res.on('data', (d) => { data += d; });
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

function headersFor({ host, origin, token, json } = {}) {
  const h = { Host: host ?? `127.0.0.1:${studio.port}` };
  if (origin !== null) h.Origin = origin ?? studio.origin;
  if (token !== null) h['X-Varno-Token'] = token ?? studio.token;
  if (json) h['Content-Type'] = 'application/json';
  return h;
}

const marks = JSON.stringify({ path: 'line-001.png', revision: 'none', marks: [{ label: 'A', x: 5, y: 5, window: null }] });

run([
  ['the server starts on a free port on the loopback address', async () => {
    studio = await startStudio(dir);
    assert.match(studio.url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
  }],
  ['paths outside the folder are refused, symlinks included', async () => {
    const q = (p) => `/api/image?path=${encodeURIComponent(p)}`;
    const cases = [
      ['line-001.png', 200],
      ['../safety-outside/secret.png', 404],
      ['escape.png', 404],
      ['escape-dir/secret.png', 404],
      [outside + '/secret.png', 404],
      ['/etc/passwd', 404],
      ['line-001.png/../../safety-outside/secret.png', 404],
      ['lines.json', 404],
    ];
    for (const [p, status] of cases) {
      const r = await request('GET', q(p), { headers: headersFor() });
      assert.equal(r.status, status, p);
    }
    const raw = await request('GET', '/../../../etc/passwd', { headers: headersFor() });
    assert.notEqual(raw.status, 200);
    const listed = JSON.parse((await request('GET', '/api/images?limit=100', { headers: headersFor() })).body);
    assert.deepEqual(listed.images.map((i) => i.path), ['line-001.png', 'line-002.png']);
  }],
  ['requests without the token, from other sites or to other names are refused', async () => {
    const cases = [
      ['GET', '/api/images', {}, 200],
      ['GET', '/api/images', { token: null }, 403],
      ['GET', '/api/images', { token: 'f'.repeat(32) }, 403],
      ['GET', '/api/images', { host: 'evil.example:' + studio.port }, 403],
      ['GET', '/', { host: 'evil.example:' + studio.port, token: null }, 403],
      ['GET', '/', { host: 'localhost:' + studio.port, token: null }, 200],
      ['PUT', '/api/marks', { origin: 'http://evil.example', json: true }, 403],
      ['PUT', '/api/marks', { origin: 'null', json: true }, 403],
      ['PUT', '/api/marks', { token: null, json: true }, 403],
      ['POST', '/api/jobs', { host: 'attacker.example:' + studio.port, json: true }, 403],
      ['POST', '/api/jobs/cancel', { token: null }, 403],
    ];
    for (const [method, target, opts, status] of cases) {
      const body = method === 'PUT' ? marks : method === 'POST' ? '{"kind":"learn"}' : undefined;
      const r = await request(method, target, { headers: headersFor(opts), body });
      assert.equal(r.status, status, `${method} ${target} ${JSON.stringify(opts)}`);
    }
    // The token in the URL is for reading only: a change needs it in the header.
    const viaQuery = await request('PUT', `/api/marks?token=${studio.token}`, { headers: headersFor({ token: null, json: true }), body: marks });
    assert.equal(viaQuery.status, 403);
    assert.equal(fs.existsSync(path.join(dir, 'line-001.json')), false, 'a refused request wrote marks');
  }],
  ['oversized and malformed bodies are refused and change nothing', async () => {
    const big = JSON.stringify({ path: 'line-001.png', revision: 'none', marks: [{ label: 'A'.repeat(2 << 20), x: 1, y: 1 }] });
    const cases = [
      [big, [400, 413]],  // the server's library answers an oversized body with either
      ['{not json', 400],
      [JSON.stringify({ path: 'line-001.png', revision: 'none', marks: [{ label: 'A', x: 1e9, y: 1 }] }), 400],
      [JSON.stringify({ path: 'line-001.png', revision: 'none', marks: [{ label: '', x: 1, y: 1 }] }), 400],
      [JSON.stringify({ path: 'line-001.png', revision: 'none', marks: [{ label: 'A', x: 1, y: 1, window: [1, 0, 2, 2] }] }), 400],
      [JSON.stringify({ path: '../safety-outside/secret.png', revision: 'none', marks: [] }), 404],
    ];
    for (const [body, status] of cases) {
      const r = await request('PUT', '/api/marks', { headers: headersFor({ json: true }), body });
      assert.ok([status].flat().includes(r.status), `${r.status} for ${body.slice(0, 80)}`);
    }
    assert.equal(fs.existsSync(path.join(dir, 'line-001.json')), false);
    assert.equal(fs.readdirSync(outside).length, 1);
  }],
  ['a write on a stale revision is refused with 409', async () => {
    const first = await request('PUT', '/api/marks', { headers: headersFor({ json: true }), body: marks });
    assert.equal(first.status, 200);
    const again = await request('PUT', '/api/marks', { headers: headersFor({ json: true }), body: marks });
    assert.equal(again.status, 409);
    assert.equal(JSON.parse(again.body).revision, JSON.parse(first.body).revision);
  }],
  ['images come as PNG: whole, as a tile and as a thumbnail', async () => {
    const size = async (query) => {
      const r = await new Promise((resolve) => http.get({ host: '127.0.0.1', port: studio.port, headers: headersFor(),
        path: `/api/image?path=line-001.png${query}` }, resolve));
      const chunks = [];
      for await (const c of r) chunks.push(c);
      const png = Buffer.concat(chunks);
      assert.equal(r.headers['content-type'], 'image/png');
      assert.equal(png.subarray(1, 4).toString(), 'PNG');
      return [png.readUInt32BE(16), png.readUInt32BE(20)];
    };
    const [w, h] = await size('');
    assert.deepEqual(await size('&x=10&y=5&w=20&h=7'), [20, 7]);
    assert.deepEqual(await size(`&x=${w - 5}&y=0&w=20&h=${h + 10}`), [5, h]);  // clipped to the image
    const [tw, th] = await size('&thumb=32');
    assert.ok(tw <= 32 && th <= 32 && tw > 0 && th > 0, `${tw}x${th}`);
    const outside = await request('GET', `/api/image?path=line-001.png&x=${w}&y=0&w=5&h=5`, { headers: headersFor() });
    assert.equal(outside.status, 422);
  }],
  ['the page carries a strict content policy', async () => {
    const r = await new Promise((resolve) => http.get({ host: '127.0.0.1', port: studio.port, path: '/', headers: { Host: `127.0.0.1:${studio.port}` } }, resolve));
    assert.match(r.headers['content-security-policy'], /default-src 'self'/);
    assert.equal(r.headers['referrer-policy'], 'no-referrer');
    r.resume();
  }],
], async () => studio && studio.stop());
