// A user's way through the studio in headless chromium: mark ten characters of rendered lines by
// mouse and by keyboard, undo and redo, learn, see the finds over the image, and after a restart of
// the server find every mark again; a second tab is told when the first changed the marks; a folder
// of 500 images opens at once and is listed as it is scrolled.
import { strict as assert } from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, makeLines, run, startStudio } from './harness.mjs';

const { dir, lines } = makeLines('marking', 4, 8);
let studio, browser, page;

const text = (sel) => page.$eval(sel, (e) => e.textContent);
const waitText = (sel, re, timeout = 60000) =>
  page.waitForFunction((s, r) => new RegExp(r).test(document.querySelector(s).textContent), { timeout }, sel, re.source);
const pointsIn = (file) => JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8')).shapes.filter((s) => s.shape_type === 'point');

async function openStudio(p = page) {
  await p.goto(studio.url);
  await p.waitForSelector('#image-list button');
  await p.waitForFunction(() => /marks$/.test(document.querySelector('#mark-count').textContent));
  await p.waitForFunction(() => JSON.parse(document.querySelector('#view').dataset.view || '{}').scale > 1);
}

// Clicks the pixel centre (x, y) of the image (library coordinates).
async function clickImage(x, y, p = page) {
  const box = await (await p.$('#view')).boundingBox();
  const v = JSON.parse(await p.$eval('#view', (c) => c.dataset.view));
  await p.mouse.click(box.x + (x + 0.5 - v.ox) * v.scale, box.y + (y + 0.5 - v.oy) * v.scale);
}

async function markCount() { return Number((await text('#mark-count')).split(' ')[0]); }
async function waitMarks(n) { await page.waitForFunction((k) => document.querySelector('#mark-count').textContent === `${k} marks`, {}, n); }
async function waitSaved() { await waitText('#save-state', /^All marks saved$/); }

// Settles a mark that snapping found poor: kept where it was put.
async function keepIfPoor() {
  await new Promise((r) => setTimeout(r, 150));
  if (await page.$eval('#poor-match', (e) => !e.hidden)) await page.keyboard.press('K');
}

run([
  ['the folder opens on its first image', async () => {
    studio = await startStudio(dir);
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 800 });
    await openStudio();
    assert.equal(await text('#image-name'), 'line-001.png');
    assert.equal(await text('#image-count'), '(4)');
    assert.equal(await markCount(), 0);
  }],
  ['eight characters marked by mouse: click, then type the character', async () => {
    const l = lines[0];
    for (let i = 0; i < 8; i++) {
      await clickImage(l.x[i], l.y[i]);
      await page.keyboard.type(l.text[i]);
      await keepIfPoor();
      await waitMarks(i + 1);
    }
    await waitSaved();
    const saved = pointsIn('line-001.json');
    assert.equal(saved.length, 8);
    assert.deepEqual(saved.map((s) => s.label).join(''), l.text);
    for (let i = 0; i < 8; i++) {  // labelme's corner-based coordinates: half a pixel on
      assert.ok(Math.abs(saved[i].points[0][0] - 0.5 - l.x[i]) < 3.1, `x of ${l.text[i]}`);
      assert.ok(Math.abs(saved[i].points[0][1] - 0.5 - l.y[i]) < 3.1, `y of ${l.text[i]}`);
    }
  }],
  ['two characters marked by keyboard on the next image: cursor keys, Enter, the character', async () => {
    await page.keyboard.press('PageDown');
    await waitText('#image-name', /^line-002\.png$/);
    await waitMarks(0);
    await page.focus('#view');
    const l = lines[1];
    for (const i of [0, 1]) {
      // The cursor starts at the image's centre; walk it to the character by whole pixels.
      const cur = (await text('#cursor-pos')).match(/\((\d+), (\d+)\)/).slice(1).map(Number);
      const tx = Math.round(l.x[i]), ty = Math.round(l.y[i]);
      for (let dx = tx - cur[0]; dx !== 0; dx -= Math.sign(dx) * (Math.abs(dx) >= 10 ? 10 : 1)) {
        if (Math.abs(dx) >= 10) await page.keyboard.down('Shift');
        await page.keyboard.press(dx > 0 ? 'ArrowRight' : 'ArrowLeft');
        if (Math.abs(dx) >= 10) await page.keyboard.up('Shift');
      }
      for (let dy = ty - cur[1]; dy !== 0; dy -= Math.sign(dy)) await page.keyboard.press(dy > 0 ? 'ArrowDown' : 'ArrowUp');
      assert.equal(await text('#cursor-pos'), `cursor (${tx}, ${ty})`);
      await page.keyboard.press('Enter');
      await page.keyboard.type(l.text[i]);
      await keepIfPoor();
      await waitMarks(i + 1);
    }
    await waitSaved();
    assert.equal(pointsIn('line-002.json').map((s) => s.label).join(''), l.text.slice(0, 2));
  }],
  ['select, move, delete, undo and redo', async () => {
    await page.focus('#view');
    await page.keyboard.press('Tab');  // selects the first mark
    assert.equal(await page.$eval('#selection', (e) => e.hidden), false);
    const x0 = Number(await page.$eval('#sel-x', (e) => e.value));
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((x) => Number(document.querySelector('#sel-x').value) === x + 1, {}, x0);
    await page.keyboard.press('Delete');
    await waitMarks(1);
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await waitMarks(2);
    await page.keyboard.press('z');  // the move undone too
    await page.keyboard.press('y');  // and done again
    await page.keyboard.up('Control');
    await waitSaved();
    const saved = pointsIn('line-002.json');
    assert.equal(saved.length, 2);
    assert.ok(Math.abs(saved[0].points[0][0] - 0.5 - (x0 + 1)) < 0.01, 'the redone move was saved');
    await page.keyboard.press('Escape');
  }],
  ['learning shows its progress and the finds appear over the image', async () => {
    await page.keyboard.press('PageUp');
    await waitText('#image-name', /^line-001\.png$/);
    await waitMarks(8);
    await page.focus('#view');
    await page.keyboard.press('L');
    await waitText('#job-summary', /^Found \d+ in 1 image/, 300000);
    assert.match(await text('#job-label'), /Reading: done/);
    await waitText('#find-counts', /found/);
    const counts = (await text('#find-counts')).match(/(\d+) found: (\d+) correct/);
    assert.ok(Number(counts[2]) >= 6, await text('#find-counts'));
    assert.ok((await text('#lines')).length > 0, 'the line read is listed');
    assert.ok(fs.existsSync(path.join(dir, 'varno-studio.clf')), 'the classifier is saved beside the marks');
    await page.waitForSelector('#confusion table');
    if (process.env.SCREENSHOT) await page.screenshot({ path: process.env.SCREENSHOT });
  }],
  ['after a restart of the server every mark is found again', async () => {
    await studio.stop();
    studio = await startStudio(dir);
    await openStudio();
    assert.equal(await markCount(), 8);
    await page.keyboard.press('PageDown');
    await waitText('#image-name', /^line-002\.png$/);
    await waitMarks(2);
  }],
  ['a second tab is told when the first changed the marks', async () => {
    const other = await browser.newPage();
    await other.setViewport({ width: 1400, height: 800 });
    await openStudio(other);  // both on line-001.png with 8 marks
    await page.keyboard.press('PageUp');
    await waitMarks(8);
    const l = lines[0];
    await clickImage(l.x[0], l.y[0] + 6);
    await page.keyboard.type('Q');
    await keepIfPoor();
    await waitMarks(9);
    await waitSaved();
    await clickImage(l.x[1], l.y[1] + 6, other);
    await other.keyboard.type('W');
    await other.waitForFunction(() => !document.querySelector('#conflict').hidden);
    assert.match(await other.$eval('#save-state', (e) => e.textContent), /unsaved/);
    await other.keyboard.press('R');
    await other.waitForFunction(() => document.querySelector('#mark-count').textContent === '9 marks');
    assert.equal(pointsIn('line-001.json').length, 9);
    await other.close();
  }],
  ['a folder of 500 images opens at once and lists more as it is scrolled', async () => {
    const big = makeLines('five-hundred', 500, 6);
    await studio.stop();
    studio = await startStudio(big.dir);
    const listed = [];
    page.on('request', (r) => { if (r.url().includes('/api/images')) listed.push(new URL(r.url()).searchParams.get('offset')); });
    await openStudio();
    assert.equal(await text('#image-count'), '(500)');
    assert.equal(await page.$$eval('#image-list button', (b) => b.length), 100);
    await page.$eval('#images-panel', (e) => { e.scrollTop = e.scrollHeight; });
    await page.waitForFunction(() => document.querySelectorAll('#image-list button').length >= 200);
    assert.deepEqual(listed.slice(0, 2), ['0', '100']);
    await page.focus('#view');
    for (let i = 0; i < 5; i++) await page.keyboard.press('PageDown');  // no waiting in between
    await waitText('#image-name', /^line-006\.png$/);
    await waitMarks(0);
  }],
], async () => {
  if (browser) await browser.close();
  if (studio) await studio.stop();
});
