// varno studio's page: browse a folder's images, mark them, learn, and see what the classifier
// finds. Everything the page asks for comes from the studio's own server (same origin) with the
// token of the URL; the marks of every image are saved by the server on each change.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);
const canvas = $('view');
const ctx = canvas.getContext('2d');
const PAGE = 100;        // images listed per request
const TOLERANCE = 3;     // screen pixels within which a click picks a mark

// ---- talking to the server ------------------------------------------------------------------

async function api(method, path, body) {
  const options = { method, headers: { 'X-Varno-Token': token } };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  const data = await response.json().catch(() => ({}));
  if (!response.ok) {
    const error = new Error(data.error || response.statusText);
    error.status = response.status;
    error.data = data;
    throw error;
  }
  return data;
}
const query = (params) => new URLSearchParams(params).toString();

// ---- state ------------------------------------------------------------------------------------

const state = {
  images: [], total: 0, loading: false,  // the list, loaded page by page
  current: null,                         // path of the shown image
  bitmap: null, width: 0, height: 0,
  files: new Map(),                      // path -> {revision, marks, undo, redo, dirty, saving, conflict}
  finds: null,                           // of the current image
  selected: -1,
  cursor: { x: 0, y: 0 },                // library coordinates (pixel centres are whole numbers)
  view: { scale: 1, ox: 0, oy: 0 },      // screen = (image + 0.5 - o) * scale
  pending: null,                         // a mark waiting for its name: {x, y, window}
  poor: null,                            // a mark waiting for keep/best: {mark, best}
  job: null,
};

const file = () => state.files.get(state.current);
const marks = () => (file() ? file().marks : []);

// ---- the image list (loaded lazily, so a large folder opens at once) ----------------------------

async function loadMoreImages() {
  if (state.loading || (state.total && state.images.length >= state.total)) return;
  state.loading = true;
  try {
    const data = await api('GET', '/api/images?' + query({ offset: state.images.length, limit: PAGE }));
    state.total = data.total;
    for (const entry of data.images) {
      state.images.push(entry.path);
      addListItem(entry);
    }
    $('image-count').textContent = `(${state.total})`;
    $('folder').textContent = data.folder;
    if (!state.current && state.images.length) openImage(state.images[0]);
    if (!state.total) setPrompt('No images in this folder (PNG, JPEG, TIFF, BMP, PGM).');
  } catch (e) {
    setPrompt('Cannot list the images: ' + e.message);
  } finally {
    state.loading = false;
  }
}

function addListItem(entry) {
  const li = document.createElement('li');
  const b = document.createElement('button');
  b.type = 'button';
  // A thumbnail the browser fetches only when it scrolls into view.
  const thumb = document.createElement('img');
  thumb.loading = 'lazy';
  thumb.alt = '';
  thumb.src = '/api/image?' + query({ path: entry.path, thumb: 64, token });
  const name = document.createElement('span');
  name.textContent = entry.path;
  b.append(thumb, name);
  b.dataset.path = entry.path;
  b.title = entry.path;
  if (entry.marked) b.classList.add('marked');
  b.addEventListener('click', () => openImage(entry.path));
  li.appendChild(b);
  $('image-list').appendChild(li);
}

function listButton(path) {
  return [...$('image-list').querySelectorAll('button')].find((b) => b.dataset.path === path);
}

// Up and down move through the list, Enter opens (the buttons' own behaviour).
$('image-list').addEventListener('keydown', (e) => {
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
  e.preventDefault();
  const li = document.activeElement.closest('li');
  const next = li && (e.key === 'ArrowDown' ? li.nextElementSibling : li.previousElementSibling);
  if (next) next.querySelector('button').focus();
  else if (e.key === 'ArrowDown') loadMoreImages();
});

new IntersectionObserver((entries) => {
  if (entries.some((e) => e.isIntersecting)) loadMoreImages();
}, { root: $('images-panel') }).observe($('list-end'));

async function stepImage(delta) {
  let i = state.images.indexOf(state.current) + delta;
  if (i >= state.images.length && state.images.length < state.total) await loadMoreImages();
  i = Math.max(0, Math.min(state.images.length - 1, i));
  if (state.images[i] && state.images[i] !== state.current) openImage(state.images[i]);
}

// ---- one image --------------------------------------------------------------------------------

async function openImage(path) {
  state.current = path;
  state.selected = -1;
  state.pending = null;
  state.finds = null;
  state.bitmap = null;
  hidePoor();
  $('label-entry').hidden = true;
  $('image-name').textContent = path;
  for (const b of $('image-list').querySelectorAll('button[aria-current]')) b.removeAttribute('aria-current');
  const b = listButton(path);
  if (b) {
    b.setAttribute('aria-current', 'true');
    b.scrollIntoView({ block: 'nearest' });
  }
  showConflict();
  showSelection();
  draw();
  // Pixels, marks and finds arrive independently; each draws when it comes, if still wanted.
  fetch('/api/image?' + query({ path, token }))
    .then((r) => (r.ok ? r.blob() : Promise.reject(new Error('the image cannot be read'))))
    .then((blob) => createImageBitmap(blob))
    .then((bitmap) => {
      if (state.current !== path) return;
      state.bitmap = bitmap;
      if (state.width) fit();
    })
    .catch((e) => state.current === path && setPrompt(path + ': ' + e.message));
  if (!state.files.has(path)) await loadMarks(path);
  else draw();
  if (state.current === path) {
    const f = file();
    state.width = f.width;
    state.height = f.height;
    state.cursor = { x: Math.floor(f.width / 2), y: Math.floor(f.height / 2) };
    if (state.bitmap) fit();
    setPrompt(f.marks.length ? `${f.marks.length} marks. Click a point and type its character.` :
      'Click a character and type it; drag a rectangle for a part. Press ? for all keys.');
    loadFinds(path);
    draw();
  }
}

async function loadMarks(path) {
  try {
    const data = await api('GET', '/api/marks?' + query({ path }));
    state.files.set(path, { revision: data.revision, marks: data.marks, width: data.width, height: data.height,
      undo: [], redo: [], dirty: false, saving: false, conflict: false });
  } catch (e) {
    setPrompt(path + ': ' + e.message);
  }
}

async function loadFinds(path) {
  try {
    const finds = await api('GET', '/api/finds?' + query({ path }));
    if (state.current !== path) return;
    state.finds = finds;
    showLines();
    draw();
  } catch (e) { /* no finds yet */ }
}

function showLines() {
  const ol = $('lines');
  ol.textContent = '';
  for (const line of (state.finds && state.finds.lines) || []) {
    const li = document.createElement('li');
    li.textContent = line.text + `  (confidence ${line.confidence.toFixed(2)})`;
    ol.appendChild(li);
  }
}

// ---- changes, undo and saving -------------------------------------------------------------------

function change(newMarks, note) {
  const f = file();
  if (!f) return;
  f.undo.push(JSON.stringify(f.marks));
  f.redo = [];
  f.marks = newMarks;
  save(state.current);
  if (note) setPrompt(note);
  showSelection();
  draw();
}

function undo(redo) {
  const f = file();
  if (!f) return;
  const from = redo ? f.redo : f.undo, to = redo ? f.undo : f.redo;
  if (!from.length) return setPrompt(redo ? 'Nothing to redo.' : 'Nothing to undo.');
  to.push(JSON.stringify(f.marks));
  f.marks = JSON.parse(from.pop());
  state.selected = Math.min(state.selected, f.marks.length - 1);
  save(state.current);
  setPrompt(redo ? 'Redone.' : 'Undone.');
  showSelection();
  draw();
}

// One write per image at a time; a change made meanwhile goes in the next write.
async function save(path) {
  const f = state.files.get(path);
  f.dirty = true;
  showSaveState();
  if (f.saving || f.conflict) return;
  f.saving = true;
  while (f.dirty && !f.conflict) {
    f.dirty = false;
    const sent = JSON.stringify(f.marks);
    try {
      const r = await api('PUT', '/api/marks', { path, revision: f.revision, marks: JSON.parse(sent) });
      f.revision = r.revision;
      const b = listButton(path);
      if (b) b.classList.toggle('marked', true);
    } catch (e) {
      f.dirty = true;
      if (e.status === 409) {
        f.conflict = true;
      } else {
        f.failed = e.message;
        break;
      }
    }
  }
  f.saving = false;
  showSaveState();
  if (path === state.current) {
    showConflict();
    if (!f.dirty) loadFinds(path);  // the verdicts follow the saved marks
  }
  if (f.dirty && !f.conflict) setTimeout(() => save(path), 2000);  // the server was unreachable: retry
}

function showSaveState() {
  let unsaved = 0, failed = false;
  for (const f of state.files.values()) {
    if (f.dirty || f.saving) unsaved++;
    if (f.conflict || (f.dirty && f.failed)) failed = true;
  }
  const s = $('save-state');
  s.textContent = unsaved ? `${unsaved} image${unsaved > 1 ? 's' : ''} with unsaved changes` : 'All marks saved';
  s.className = failed ? 'failed' : unsaved ? 'unsaved' : '';
}

function showConflict() {
  const f = file();
  $('conflict').hidden = !(f && f.conflict);
}

async function reloadMarks() {
  const path = state.current;
  state.files.delete(path);
  await loadMarks(path);
  showConflict();
  showSaveState();
  showSelection();
  setPrompt('Marks reloaded from the file.');
  draw();
}

window.addEventListener('beforeunload', (e) => {
  for (const f of state.files.values()) if (f.dirty || f.saving) { e.preventDefault(); e.returnValue = ''; return; }
});

// ---- marking --------------------------------------------------------------------------------------

function startMark(x, y, window) {
  state.pending = { x, y, window };
  state.selected = -1;
  showSelection();
  if (window) {
    $('label-entry').hidden = false;
    $('label-input').value = '';
    $('label-input').focus();
    setPrompt('Type the name of the rectangle and press Enter.');
  } else {
    setPrompt(`Now type the character at (${x.toFixed(1)}, ${y.toFixed(1)}); Enter for a longer name; Esc cancels.`);
  }
  draw();
}

function askName() {
  $('label-entry').hidden = false;
  $('label-input').value = '';
  $('label-input').focus();
}

function cancelPending() {
  state.pending = null;
  $('label-entry').hidden = true;
  canvas.focus();
  setPrompt('Cancelled.');
  draw();
}

async function finishMark(label) {
  const p = state.pending;
  state.pending = null;
  $('label-entry').hidden = true;
  canvas.focus();
  if (!p || !label) return draw();
  const path = state.current;
  const mark = { label, x: round1(p.x), y: round1(p.y), window: p.window || null };
  let snapped = null;
  try {
    snapped = await api('POST', '/api/snap', { path, label, x: mark.x, y: mark.y, ...pointWindow() });
  } catch (e) {
    setPrompt('Not snapped (' + e.message + '): the mark stays where it was put.');
  }
  if (state.current !== path) return;
  if (!snapped || snapped.first) {
    add(mark, snapped && snapped.first ? `First "${label}": it sets the window of "${label}".` : null);
  } else if (snapped.accepted) {
    const dx = snapped.x - mark.x, dy = snapped.y - mark.y;
    add({ ...mark, x: round1(snapped.x), y: round1(snapped.y), window: mark.window },
      `"${label}" snapped by (${dx.toFixed(1)}, ${dy.toFixed(1)}), correlation ${snapped.correlation.toFixed(2)}.`);
  } else {
    state.poor = { mark, best: { x: round1(snapped.x), y: round1(snapped.y) } };
    $('poor-text').textContent = `Correlation ${snapped.correlation.toFixed(2)} with the first "${label}" is poor ` +
      `(best at ${snapped.x.toFixed(1)}, ${snapped.y.toFixed(1)}).`;
    $('poor-match').hidden = false;
    setPrompt('Keep the mark where you put it (K), move it to the best match (B) or drop it (Esc).');
    draw();
  }
}

function add(mark, note) {
  change([...marks(), mark], note || `Marked "${mark.label}".`);
  state.selected = -1;
  showSelection();
}

function resolvePoor(choice) {
  const p = state.poor;
  hidePoor();
  if (!p) return;
  if (choice === 'keep') add(p.mark, `Kept "${p.mark.label}" where it was put.`);
  else if (choice === 'best') add({ ...p.mark, ...p.best }, `Moved "${p.mark.label}" to the best match.`);
  else setPrompt('Mark dropped.');
}

function hidePoor() {
  $('poor-match').hidden = true;
  state.poor = null;
  draw();
}

function pointWindow() {
  return { windowWidth: Number($('opt-windowWidth').value) || 0, windowHeight: Number($('opt-windowHeight').value) || 0 };
}

const round1 = (v) => Math.round(v * 10) / 10;

function moveSelected(dx, dy) {
  const m = marks()[state.selected];
  if (!m) return;
  const list = marks().map((k, i) => (i === state.selected ? { ...k, x: round1(k.x + dx), y: round1(k.y + dy) } : k));
  change(list, `Moved "${m.label}".`);
}

function deleteSelected() {
  const m = marks()[state.selected];
  if (!m) return;
  change(marks().filter((k, i) => i !== state.selected), `Deleted "${m.label}" (Ctrl+Z brings it back).`);
  state.selected = -1;
  showSelection();
}

function select(i) {
  const n = marks().length;
  state.selected = n ? ((i % n) + n) % n : -1;
  const m = marks()[state.selected];
  if (m) {
    state.cursor = { x: Math.round(m.x), y: Math.round(m.y) };
    ensureVisible(m.x, m.y);
  }
  showSelection();
  draw();
}

function showSelection() {
  const m = marks()[state.selected];
  $('selection').hidden = !m;
  $('no-selection').hidden = !!m;
  if (!m) return;
  $('sel-label').value = m.label;
  $('sel-x').value = m.x;
  $('sel-y').value = m.y;
  $('sel-w').value = m.window ? m.window[2] - m.window[0] + 1 : 0;
  $('sel-h').value = m.window ? m.window[3] - m.window[1] + 1 : 0;
}

function editSelected() {
  const m = marks()[state.selected];
  if (!m) return;
  const w = Math.max(0, Math.round(Number($('sel-w').value) || 0)), h = Math.max(0, Math.round(Number($('sel-h').value) || 0));
  const edited = {
    label: $('sel-label').value || m.label,
    x: round1(Number($('sel-x').value)), y: round1(Number($('sel-y').value)),
    window: w && h ? [-Math.floor((w - 1) / 2), -Math.floor((h - 1) / 2), Math.ceil((w - 1) / 2), Math.ceil((h - 1) / 2)] : null,
  };
  if (!Number.isFinite(edited.x) || !Number.isFinite(edited.y)) return showSelection();
  change(marks().map((k, i) => (i === state.selected ? edited : k)), `Changed "${edited.label}".`);
}
for (const id of ['sel-label', 'sel-x', 'sel-y', 'sel-w', 'sel-h']) $(id).addEventListener('change', editSelected);

// ---- drawing ------------------------------------------------------------------------------------

const colours = { mark: '#2f6fff', correct: '#10a010', false: '#e02020', confused: '#c040c0', missed: '#ff9000', cursor: '#ffd000' };
const toScreen = (x, y) => [(x + 0.5 - state.view.ox) * state.view.scale, (y + 0.5 - state.view.oy) * state.view.scale];
const toImage = (sx, sy) => [sx / state.view.scale + state.view.ox - 0.5, sy / state.view.scale + state.view.oy - 0.5];

function resize() {
  const r = canvas.getBoundingClientRect();
  canvas.width = Math.max(1, Math.round(r.width));
  canvas.height = Math.max(1, Math.round(r.height));
  draw();
}

function fit() {
  if (!state.width) return;
  const s = Math.min(canvas.width / state.width, canvas.height / state.height) * 0.95;
  state.view.scale = Math.max(0.05, s);
  state.view.ox = state.width / 2 - canvas.width / 2 / state.view.scale;
  state.view.oy = state.height / 2 - canvas.height / 2 / state.view.scale;
  draw();
}

function zoom(factor, sx = canvas.width / 2, sy = canvas.height / 2) {
  const [ix, iy] = toImage(sx, sy);
  state.view.scale = Math.min(64, Math.max(0.05, state.view.scale * factor));
  state.view.ox = ix + 0.5 - sx / state.view.scale;
  state.view.oy = iy + 0.5 - sy / state.view.scale;
  draw();
}

function ensureVisible(x, y) {
  const [sx, sy] = toScreen(x, y);
  const margin = 30;
  if (sx < margin || sy < margin || sx > canvas.width - margin || sy > canvas.height - margin) {
    state.view.ox = x + 0.5 - canvas.width / 2 / state.view.scale;
    state.view.oy = y + 0.5 - canvas.height / 2 / state.view.scale;
  }
}

function draw() {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = '#555';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  const s = state.view.scale;
  $('zoom-level').textContent = `zoom ${s >= 1 ? s.toFixed(s < 10 ? 1 : 0) : s.toFixed(2)}×`;
  $('cursor-pos').textContent = state.current ? `cursor (${state.cursor.x}, ${state.cursor.y})` : '';
  canvas.dataset.view = JSON.stringify(state.view);
  $('mark-count').textContent = state.current ? `${marks().length} marks` : '';
  showFindCounts();
  if (state.bitmap) {
    ctx.imageSmoothingEnabled = s < 1;  // pixel-exact when enlarged
    ctx.drawImage(state.bitmap, -state.view.ox * s, -state.view.oy * s, state.width * s, state.height * s);
  }
  ctx.font = 'bold 14px system-ui, sans-serif';
  const missed = new Set((state.finds && state.finds.missed) || []);
  marks().forEach((m, i) => drawMark(m, i === state.selected, missed.has(i)));
  for (const h of (state.finds && state.finds.hits) || []) drawFind(h);
  if (state.pending) drawCross(state.pending.x, state.pending.y, colours.cursor, 8);
  if (state.poor) {
    drawCross(state.poor.mark.x, state.poor.mark.y, colours.cursor, 8);
    drawCross(state.poor.best.x, state.poor.best.y, colours.correct, 8);
  }
  if (state.pending && state.pending.window) drawWindow(state.pending.x, state.pending.y, state.pending.window, colours.cursor);
  if (drag && drag.kind === 'rect') {
    ctx.strokeStyle = colours.cursor;
    ctx.strokeRect(drag.sx, drag.sy, drag.ex - drag.sx, drag.ey - drag.sy);
  }
  if (state.current) drawCursor();
}

function showFindCounts() {
  const hits = (state.finds && state.finds.hits) || [];
  if (!state.finds || !state.finds.kind) { $('find-counts').textContent = ''; return; }
  const n = (v) => hits.filter((h) => h.verdict === v).length;
  $('find-counts').textContent = `${hits.length} found: ${n('correct')} correct, ${n('false')} false, ` +
    `${n('confused')} as another name; ${(state.finds.missed || []).length} marks missed`;
}

function drawCross(x, y, colour, size) {
  const [sx, sy] = toScreen(x, y);
  ctx.strokeStyle = colour;
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(sx - size, sy); ctx.lineTo(sx + size, sy);
  ctx.moveTo(sx, sy - size); ctx.lineTo(sx, sy + size);
  ctx.stroke();
}

function drawWindow(x, y, w, colour) {
  const rx = Math.round(x), ry = Math.round(y);
  const [ax, ay] = toScreen(rx + w[0] - 0.5, ry + w[1] - 0.5);
  const [bx, by] = toScreen(rx + w[2] + 0.5, ry + w[3] + 0.5);
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1;
  ctx.setLineDash([4, 3]);
  ctx.strokeRect(ax, ay, bx - ax, by - ay);
  ctx.setLineDash([]);
}

function drawMark(m, selected, missed) {
  const colour = missed ? colours.missed : colours.mark;
  drawCross(m.x, m.y, colour, selected ? 9 : 5);
  if (m.window) drawWindow(m.x, m.y, m.window, colour);
  const [sx, sy] = toScreen(m.x, m.y);
  if (selected) {
    ctx.strokeStyle = colours.cursor;
    ctx.strokeRect(sx - 11, sy - 11, 22, 22);
  }
  label(m.label, sx + 5, sy - 7, colour);
}

function drawFind(h) {
  const colour = colours[h.verdict] || colours.false;
  const [sx, sy] = toScreen(h.x, h.y);
  ctx.strokeStyle = colour;
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.arc(sx, sy, Math.max(4, state.view.scale * 2), 0, 2 * Math.PI);
  ctx.stroke();
  label(h.name, sx + 5, sy + 19, colour);
}

function label(text, x, y, colour) {
  const w = ctx.measureText(text).width;
  ctx.fillStyle = '#ffffffe0';
  ctx.fillRect(x - 3, y - 13, w + 6, 17);
  ctx.fillStyle = colour;
  ctx.fillText(text, x, y);
}

function drawCursor() {
  const [sx, sy] = toScreen(state.cursor.x, state.cursor.y);
  ctx.strokeStyle = colours.cursor;
  ctx.lineWidth = 1;
  ctx.strokeRect(sx - state.view.scale / 2, sy - state.view.scale / 2, Math.max(2, state.view.scale), Math.max(2, state.view.scale));
}

// ---- mouse --------------------------------------------------------------------------------------

let drag = null;

function markAt(sx, sy) {
  let best = -1, bestD = TOLERANCE * TOLERANCE * 9;
  marks().forEach((m, i) => {
    const [mx, my] = toScreen(m.x, m.y);
    const d = (mx - sx) ** 2 + (my - sy) ** 2;
    if (d < bestD) { bestD = d; best = i; }
  });
  return best;
}

function canvasPoint(e) {
  const r = canvas.getBoundingClientRect();
  return [e.clientX - r.left, e.clientY - r.top];
}

canvas.addEventListener('contextmenu', (e) => e.preventDefault());
canvas.addEventListener('mousedown', (e) => {
  canvas.focus();
  const [sx, sy] = canvasPoint(e);
  if (e.button !== 0 || spaceHeld) {
    drag = { kind: 'pan', sx, sy, ox: state.view.ox, oy: state.view.oy };
    return;
  }
  if (state.poor || !state.current) return;
  const hit = markAt(sx, sy);
  if (hit >= 0) {
    select(hit);
    drag = { kind: 'move', sx, sy, ex: sx, ey: sy, index: hit };
  } else {
    drag = { kind: 'rect', sx, sy, ex: sx, ey: sy };
  }
});
window.addEventListener('mousemove', (e) => {
  const [sx, sy] = canvasPoint(e);
  if (drag) {
    drag.ex = sx;
    drag.ey = sy;
    if (drag.kind === 'pan') {
      state.view.ox = drag.ox - (sx - drag.sx) / state.view.scale;
      state.view.oy = drag.oy - (sy - drag.sy) / state.view.scale;
    }
    draw();
    return;
  }
  if (e.target === canvas) hover(sx, sy);
});
window.addEventListener('mouseup', (e) => {
  if (!drag) return;
  const d = drag;
  drag = null;
  const [sx, sy] = canvasPoint(e);
  const moved = Math.abs(sx - d.sx) + Math.abs(sy - d.sy) > 4;
  if (d.kind === 'move' && moved) {
    const [ax, ay] = toImage(d.sx, d.sy), [bx, by] = toImage(sx, sy);
    moveSelected(bx - ax, by - ay);
  } else if (d.kind === 'rect') {
    const [ax, ay] = toImage(d.sx, d.sy), [bx, by] = toImage(sx, sy);
    if (!moved) {
      state.cursor = { x: Math.round(ax), y: Math.round(ay) };
      startMark(ax, ay, null);
    } else {
      // The pixels the rectangle covers; its centre is the reference point, its size the window.
      const l = Math.round(Math.min(ax, bx)), r = Math.round(Math.max(ax, bx));
      const t = Math.round(Math.min(ay, by)), b = Math.round(Math.max(ay, by));
      const cx = (l + r) / 2, cy = (t + b) / 2, rx = Math.round(cx), ry = Math.round(cy);
      startMark(cx, cy, [l - rx, t - ry, r - rx, b - ry]);
    }
  }
  draw();
});
canvas.addEventListener('wheel', (e) => {
  e.preventDefault();
  const [sx, sy] = canvasPoint(e);
  zoom(e.deltaY < 0 ? 1.25 : 0.8, sx, sy);
}, { passive: false });

function hover(sx, sy) {
  const tip = $('tooltip');
  let found = null, bestD = 100;
  for (const h of (state.finds && state.finds.hits) || []) {
    const [hx, hy] = toScreen(h.x, h.y);
    const d = (hx - sx) ** 2 + (hy - sy) ** 2;
    if (d < bestD) { bestD = d; found = h; }
  }
  if (!found) { tip.hidden = true; return; }
  const verdicts = { correct: 'correct', false: 'false find', confused: 'another name is marked here' };
  tip.textContent = `"${found.name}" at (${found.x.toFixed(1)}, ${found.y.toFixed(1)}), quality ${found.quality.toFixed(3)}` +
    (found.correlation !== undefined ? `, correlation ${found.correlation.toFixed(2)}` : '') + ` — ${verdicts[found.verdict] || ''}`;
  tip.style.left = `${sx + 12}px`;
  tip.style.top = `${sy + 12}px`;
  tip.hidden = false;
}

// ---- keyboard -----------------------------------------------------------------------------------

let spaceHeld = false;

document.addEventListener('keyup', (e) => { if (e.key === ' ') spaceHeld = false; });
document.addEventListener('keydown', (e) => {
  if ($('help').open) return;
  const typing = ['INPUT', 'SELECT', 'TEXTAREA'].includes(document.activeElement.tagName);
  if (e.key === 'Escape') {
    if (state.poor) return resolvePoor('drop');
    if (state.pending) return cancelPending();
    if (typing) { canvas.focus(); return; }
    state.selected = -1;
    showSelection();
    return draw();
  }
  if (typing) return;
  const ctrl = e.ctrlKey || e.metaKey;
  // A point waiting for its character takes the next printable key as its name.
  if (state.pending && !state.pending.window && !ctrl && !e.altKey) {
    if (e.key === 'Enter') { e.preventDefault(); return askName(); }
    if ([...e.key].length === 1 && e.key !== ' ') { e.preventDefault(); return finishMark(e.key); }
    return;
  }
  if (state.poor) {
    if (e.key === 'k' || e.key === 'K') return resolvePoor('keep');
    if (e.key === 'b' || e.key === 'B') return resolvePoor('best');
    return;
  }
  const step = e.shiftKey ? 10 : 1;
  const arrows = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
  if (arrows[e.key] && document.activeElement === canvas) {
    e.preventDefault();
    const [dx, dy] = arrows[e.key];
    if (state.selected >= 0) return moveSelected(dx, dy);
    state.cursor = { x: clamp(state.cursor.x + dx, 0, state.width - 1), y: clamp(state.cursor.y + dy, 0, state.height - 1) };
    ensureVisible(state.cursor.x, state.cursor.y);
    return draw();
  }
  if (ctrl && (e.key === 'z' || e.key === 'Z')) { e.preventDefault(); return undo(e.shiftKey); }
  if (ctrl && (e.key === 'y' || e.key === 'Y')) { e.preventDefault(); return undo(true); }
  if (ctrl || e.altKey) return;
  if (e.key === 'Tab' && document.activeElement === canvas && marks().length) {
    e.preventDefault();
    return select(state.selected + (e.shiftKey ? -1 : 1));
  }
  const actions = {
    'Enter': () => document.activeElement === canvas && startMark(state.cursor.x, state.cursor.y, null),
    'm': () => startMark(state.cursor.x, state.cursor.y, null),
    'Delete': deleteSelected, 'Backspace': deleteSelected,
    'PageDown': () => stepImage(1), ']': () => stepImage(1),
    'PageUp': () => stepImage(-1), '[': () => stepImage(-1),
    '+': () => zoom(1.5), '=': () => zoom(1.5), '-': () => zoom(1 / 1.5), '0': fit,
    'l': () => learn(), 'f': () => find(), 't': () => startJob('check', {}), 'c': cancelJob,
    'r': () => file() && file().conflict && reloadMarks(),
    'g': () => (listButton(state.current) || $('image-list').querySelector('button'))?.focus(),
    '?': () => $('help').showModal(),
    ' ': () => { spaceHeld = true; },
  };
  const action = actions[e.key] || actions[e.key.toLowerCase()];
  if (action && !(e.key === 'Enter' && document.activeElement !== canvas)) {
    if (e.key !== 'Enter' || document.activeElement === canvas) e.preventDefault();
    action();
  }
});

const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

$('label-entry').addEventListener('submit', (e) => {
  e.preventDefault();
  finishMark($('label-input').value.trim());
});
$('label-cancel').addEventListener('click', cancelPending);
$('keep-put').addEventListener('click', () => resolvePoor('keep'));
$('take-best').addEventListener('click', () => resolvePoor('best'));
$('drop-mark').addEventListener('click', () => resolvePoor('drop'));
$('delete-mark').addEventListener('click', deleteSelected);
$('reload-marks').addEventListener('click', reloadMarks);
$('help-button').addEventListener('click', () => $('help').showModal());

// ---- jobs: learn, find, check -------------------------------------------------------------------

const learnLabels = {  // in the order a user changes them
  trigger: 'Trigger (grey difference)', readingTrigger: 'Reading trigger (0: as learnt)',
  featuresPerClass: 'Features per class (≤ 50)', positionTolerance: 'Position tolerance (pixels)',
  searchDensity: 'Search density (1-1000)', maxEnsembleSize: 'Largest ensemble', maxExitAttachments: 'Exit attachments',
};

async function buildLearnForm() {
  const defaults = await api('GET', '/api/learn-defaults');
  const box = $('learn-fields');
  const names = [...Object.keys(learnLabels).filter((n) => n in defaults), ...Object.keys(defaults).filter((n) => !(n in learnLabels))];
  for (const name of names) {
    const value = defaults[name];
    const row = document.createElement('div');
    row.className = 'row';
    const l = document.createElement('label');
    l.htmlFor = 'opt-' + name;
    l.textContent = learnLabels[name] || name;
    const input = document.createElement('input');
    input.type = 'number';
    input.id = 'opt-' + name;
    input.name = name;
    input.value = value;
    input.title = `default ${value}`;
    row.append(l, input);
    box.appendChild(row);
  }
}

function learnOptions() {
  const o = {};
  for (const input of $('learn-form').querySelectorAll('input')) o[input.name] = Math.round(Number(input.value) || 0);
  return o;
}

$('learn-form').addEventListener('submit', (e) => { e.preventDefault(); learn(); });
$('find-button').addEventListener('click', () => find());
$('check-button').addEventListener('click', () => startJob('check', {}));
$('cancel-job').addEventListener('click', cancelJob);

function learn() { startJob('learn', learnOptions()); }

function find() {
  const options = {};
  if ($('find-scope').value === 'image' && state.current) options.path = state.current;
  startJob($('find-mode').value, options);
}

async function startJob(kind, options) {
  try {
    await waitForSaves();
    const status = await api('POST', '/api/jobs', { kind, options });
    showJob(status);
    poll();
  } catch (e) {
    $('job-summary').textContent = e.message;
  }
}

async function waitForSaves() {
  for (let i = 0; i < 100; i++) {
    if (![...state.files.values()].some((f) => f.saving)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function cancelJob() {
  try { showJob(await api('POST', '/api/jobs/cancel')); } catch (e) { /* shown by the next poll */ }
}

let polling = false;
async function poll() {
  if (polling) return;
  polling = true;
  try {
    for (;;) {
      const status = await api('GET', '/api/jobs');
      showJob(status);
      if (status.state !== 'running') {
        finished(status);
        break;
      }
      await new Promise((r) => setTimeout(r, 250));
    }
  } catch (e) {
    $('job-summary').textContent = 'Lost the server: ' + e.message;
  } finally {
    polling = false;
  }
}

const jobNames = { learn: 'Learning', search: 'Searching', read: 'Reading', check: 'Checking' };

function showJob(s) {
  const running = s.state === 'running';
  $('cancel-job').disabled = !running;
  $('job-label').textContent = s.kind ? `${jobNames[s.kind] || s.kind}: ${s.state}` : 'No job';
  const p = $('job-progress');
  p.max = Math.max(1, s.total);
  p.value = running ? s.done : (s.state === 'done' ? p.max : 0);
  if (running) $('job-summary').textContent = s.note ? `${s.note} ${s.done}/${s.total}` : '';
}

async function finished(s) {
  if (state.job === s.id) return;
  state.job = s.id;
  const out = s.summary || {};
  if (s.state !== 'done') {
    $('job-summary').textContent = s.state === 'cancelled' ? 'Cancelled.' : 'Failed: ' + (out.error || '');
    return;
  }
  if (s.kind === 'learn') {
    $('job-summary').textContent = `Learnt ${out.classes.length} classes (${out.classes.join(' ')}) from ` +
      `${out.instances} marks in ${out.images} images; point window ${out.window[0]} × ${out.window[1]}` +
      (out.keptPoor ? `; ${out.keptPoor} poor matches kept where marked` : '') + '. Finding…';
    find();
  } else if (s.kind === 'check') {
    $('job-summary').textContent = `${out.suspects} suspect positions.`;
    showSuspects();
  } else {
    $('job-summary').textContent = `Found ${out.found} in ${out.images} image${out.images === 1 ? '' : 's'}.`;
    if (state.current) loadFinds(state.current);
    showConfusion();
  }
}

async function showSuspects() {
  const data = await api('GET', '/api/suspects');
  const ul = $('suspects');
  ul.textContent = '';
  if (!data.suspects.length) ul.textContent = 'No suspects: every find is explained by a mark.';
  for (const s of data.suspects) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = `${s.path}: "${s.name}" at (${s.x.toFixed(0)}, ${s.y.toFixed(0)}), ${s.quality.toFixed(2)}`;
    b.addEventListener('click', async () => {
      if (state.current !== s.path) await openImage(s.path);
      state.cursor = { x: Math.round(s.x), y: Math.round(s.y) };
      ensureVisible(s.x, s.y);
      canvas.focus();
      setPrompt(`Suspect: "${s.name}" found at the cursor without a mark. Mark it (Enter) or leave it.`);
      draw();
    });
    li.appendChild(b);
    ul.appendChild(li);
  }
}

async function showConfusion() {
  const data = await api('GET', '/api/confusion');
  const marked = [...new Set(data.cells.map((c) => c.marked))].sort();
  const found = [...new Set(data.cells.map((c) => c.found))].sort();
  const count = new Map(data.cells.map((c) => [c.marked + '\u0000' + c.found, c.count]));
  const box = $('confusion');
  box.textContent = '';
  if (!data.cells.length) { box.textContent = 'Nothing found on marked images yet.'; return; }
  const table = document.createElement('table');
  const caption = document.createElement('caption');
  caption.textContent = 'rows: marked, columns: found; — is nothing';
  table.appendChild(caption);
  const head = table.insertRow();
  head.appendChild(document.createElement('th'));
  for (const f of found) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = f || '—';
    head.appendChild(th);
  }
  for (const m of marked) {
    const row = table.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = m || '—';
    row.appendChild(th);
    for (const f of found) {
      const td = row.insertCell();
      const n = count.get(m + '\u0000' + f) || 0;
      td.textContent = n || '';
      if (n) td.className = m === f ? 'diagonal' : 'off';
    }
  }
  box.appendChild(table);
}

// ---- start --------------------------------------------------------------------------------------

function setPrompt(text) {
  $('prompt').textContent = text;
  $('prompt').classList.toggle('asking', !!(state.pending || state.poor));  // the page waits for the user
}

window.addEventListener('resize', resize);
resize();
showSaveState();
if (!token) setPrompt('This page needs the address varno studio printed (with its token).');
buildLearnForm().catch((e) => setPrompt('Cannot reach the studio: ' + e.message));
loadMoreImages();
api('GET', '/api/jobs').then((s) => { state.job = s.id; showJob(s); if (s.state === 'running') poll(); }).catch(() => {});
canvas.focus();
