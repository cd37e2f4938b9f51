'use strict';
// The live preview in headless Chromium: the page's token, malformed
// requests, the menu worked with the pointer and the keys, a slider moved by
// key and by drag and saved, the game's text box, a rebuilt and a broken
// provider DLL; a provider at a path with an accent whose id and output try
// to forge the picture, whose texts use code page 1252, and whose set hangs;
// the downloaded script replayed by qdsim, and a closed terminal.
//
// node browser_test.js --qdsim PATH --emulator CMD --vrx PATH --example DLL --rebuilt DLL --trouble DLL
// (puppeteer-core from NODE_PATH, Chromium at /usr/bin/chromium)
const assert = require('assert');
const { spawn, spawnSync, execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const SERVER = path.resolve(__dirname, '..', '..', 'tools', 'preview', 'server.js');
const WAIT = { timeout: 20000 };

function options() {
  const o = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i + 1 < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['qdsim', 'emulator', 'vrx', 'example', 'rebuilt', 'trouble']) assert(k in o, `--${k} is missing`);
  return o;
}

// A request as a browser or anyone else on the machine might send it.
function request(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, text, headers: res.headers }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

function rawRequest(port, bytes) {
  return new Promise((resolve, reject) => {
    let text = '';
    const socket = net.connect(port, '127.0.0.1', () => socket.write(bytes));
    socket.setEncoding('utf8');
    socket.on('data', (c) => { text += c; });
    socket.on('end', () => resolve(text));
    socket.on('error', reject);
  });
}

// The DLL is named as an author's build names it, found through -L: the
// preview must watch the very file qdsim loads.  Its scratch files go to
// `tmp`, where the test can see that none are left.
const TIME_LIMIT = 4;
function startServer(o, cwd) {
  const child = spawn(process.execPath, [SERVER, '--qdsim', o.qdsim, '--emulator', o.emulator, '--vrx', o.vrx,
    '--time-limit', String(TIME_LIMIT), '-L', 'build', 'example_provider.dll:ExampleProvider_Register',
    'café/trouble_provider.dll:Trouble_Register'],
  { cwd, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, TMPDIR: path.join(cwd, 'tmp') } });
  child.output = '';
  child.stderr.on('data', (c) => { child.output += c; });
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (c) => {
      child.output += c;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\/(\w+)\//.exec(child.output);
      if (m) resolve({ child, url: m[0], port: Number(m[1]), token: m[2] });
    });
    child.on('exit', (code) => reject(new Error(`the preview ended with status ${code}:\n${child.output}`)));
  });
}

async function checkRefusals(s) {
  const json = { 'Content-Type': 'application/json' };
  const wrong = s.token.replace(/^./, (c) => (c === '0' ? '1' : '0'));
  // An input names its page and counts; only the part named is at fault.
  const post = (body) => ({ method: 'POST', headers: json, body });
  const input = (actions, seq = 1) => post(JSON.stringify({ page: 'test', seq, actions }));
  const cases = [
    ['no token', `http://127.0.0.1:${s.port}/`, {}, 403],
    ['a wrong token', `http://127.0.0.1:${s.port}/${wrong}/`, {}, 403],
    ['the token in the query only', `http://127.0.0.1:${s.port}/events?${s.token}`, {}, 403],
    ['another host name', s.url, { headers: { Host: `evil.example:${s.port}` } }, 403],
    ['an unknown path', `${s.url}nothing`, {}, 404],
    ['a GET of the input', `${s.url}input`, {}, 405],
    ['a form post', `${s.url}input`, { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: 'key Enter' }, 415],
    ['broken JSON', `${s.url}input`, post('{"actions": ['), 400],
    ['an input without its page and counter', `${s.url}input`, post('{"actions": [["press"]]}'), 400],
    ['an unknown action', `${s.url}input`, input([['load', 'x.dll']]), 400],
    ['a key the game has no name for', `${s.url}input`, input([['key', 'F1']]), 400],
    ['a text that is not a line', `${s.url}input`, input([['type', 'a\nload x']]), 400],
    ['a text that is not Unicode', `${s.url}input`, input([['type', 'a \ud800 b']]), 400],
    ['a huge body', `${s.url}input`, post('x'.repeat(100000)), 413],
    ['an inherited property as a path', `${s.url}__proto__`, {}, 404],
    ['a post from another site', `${s.url}input`,
      { method: 'POST', headers: { ...json, Origin: 'http://evil.example' }, body: '{"page":"x","seq":1,"actions":[["press"]]}' }, 403],
    ['a good input', `${s.url}input`, input([['mouse', 1, 2]], 1), 202],
    ['the same input sent again', `${s.url}input`, input([['mouse', 1, 2]], 1), 200],
    ['a text of code page 1252\'s own letters', `${s.url}input`, input([['type', 'it\u2019s \u20ac 5']], 2), 202],
  ];
  for (const [what, url, init, status] of cases) {
    const r = await request(url, init).catch((e) => ({ status: e.code, text: '' }));
    assert.strictEqual(r.status, status, `${what}: expected ${status}, got ${r.status} ${r.text}`);
    assert.strictEqual(r.headers['x-content-type-options'], 'nosniff', `${what}: the answer lets the browser guess its type`);
  }
  assert.match(await rawRequest(s.port, 'NOT HTTP AT ALL\r\n\r\n'), /^HTTP\/1\.1 400 /, 'a request that is not HTTP');
  // ... and after all of that the server still answers.
  assert.strictEqual((await request(s.url)).status, 200, 'the page after the malformed requests');
}

// The picture's texts, and a click at the middle of one of them.
const texts = (page) => page.$$eval('#screen svg text', (ts) => ts.map((t) => t.textContent));

function waitForText(page, text) {
  return page.waitForFunction(
    (t) => [...document.querySelectorAll('#screen svg text')].some((e) => e.textContent === t), WAIT, text)
    .catch(async () => assert.fail(`the picture never showed "${text}"; it shows ${JSON.stringify(await texts(page))}`));
}

async function clickText(page, text) {
  await waitForText(page, text);
  const box = await page.$$eval('#screen svg text', (ts, t) => {
    const r = ts.find((e) => e.textContent === t).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, text);
  await page.evaluate((t) => window.pointerLog.push(`click on "${t}"`), text);
  await page.mouse.click(box.x, box.y);
}

// Where the last pointer events landed, for a failure's message: an input
// that never shows was either not sent or never reached the picture.
const POINTER_LOG = () => {
  window.pointerLog = [];
  for (const type of ['pointerdown', 'pointerup', 'pointercancel', 'lostpointercapture', 'dragstart']) {
    document.addEventListener(type, (e) => {
      const t = e.target;
      window.pointerLog.push(`${type} at ${Math.round(e.clientX)},${Math.round(e.clientY)} on ` +
        `${t.id ? '#' + t.id : t.localName}, screen top ${Math.round(document.getElementById('screen').getBoundingClientRect().y)}`);
      if (window.pointerLog.length > 12) window.pointerLog.shift();
    }, true);
  }
};

function waitForTranscript(page, line) {
  return page.waitForFunction((l) => document.getElementById('transcript').textContent.includes(l), WAIT, line)
    .catch(async () => assert.fail(`the transcript never showed: ${line}\n` +
      `page: ${JSON.stringify(await page.evaluate(() => ({ ...document.body.dataset, status: document.getElementById('status').textContent, notice: document.getElementById('notice').textContent })))}\n` +
      `pointer: ${(await page.evaluate(() => window.pointerLog)).join('\n         ')}\nits end:\n` +
      (await page.$eval('#transcript', (e) => e.textContent)).split('\n').slice(-40).join('\n')));
}

// The game's coordinates on the page.
async function clientPoint(page, x, y) {
  const r = await page.$eval('#screen', (e) => { const b = e.getBoundingClientRect(); return [b.x, b.y, b.width]; });
  return { x: r[0] + (x * r[2]) / 640, y: r[1] + (y * r[2]) / 640 };
}

// Escape until the root list shows `text`.
async function backToRoot(page, text) {
  await page.focus('#screen');
  for (let i = 0; i < 5 && !(await texts(page)).includes(text); i++) {
    const inputs = await page.evaluate(() => document.body.dataset.inputs);
    await page.keyboard.press('Escape');
    await page.waitForFunction((n) => document.body.dataset.inputs !== n, WAIT, inputs);
  }
  await waitForText(page, text);
}

const valueRow = (page, start) => page.$$eval('#values tbody tr', (rows, s) =>
  rows.map((r) => [...r.cells].map((c) => c.textContent)).find((cells) => cells.join(' | ').startsWith(s)) || null, start);

async function editWords(page, text) {
  await clickText(page, 'Words');
  await clickText(page, 'Edit value');
  await save(page, text);
}

// Types into the game's text box, open now, and saves.
async function save(page, text) {
  await page.waitForFunction(() => !document.getElementById('textbox').hidden, WAIT);
  await page.click('#text-input', { clickCount: 3 });
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// The trouble provider: its page id and its debug output hold what once
// framed qdsim's steps, its texts code page 1252's letters, and its set
// never returns for the text "hang".
async function checkTrouble(page, s, troubleDll) {
  const ID = 'forge\n@@frame\n<meta http-equiv="refresh" content="0;url=http://example.com/">';
  await backToRoot(page, 'Trouble');
  await clickText(page, 'Trouble');
  await waitForText(page, 'Words');
  await page.waitForFunction(() => [...document.querySelectorAll('#values td')].some((td) => td.textContent === '"€ “quoted”"'), WAIT)
    .catch(async () => assert.fail(`the values table: ${JSON.stringify(await page.$eval('#values', (t) => t.textContent))}`));
  assert.deepStrictEqual(await valueRow(page, JSON.stringify(ID)), [JSON.stringify(ID), '"Words" (0)', '"€ “quoted”"', '']);
  assert.deepStrictEqual(await valueRow(page, `${JSON.stringify(ID)} | "Mode"`), [JSON.stringify(ID), '"Mode" (1)', 'Follow (0)', '']);
  // Nothing the provider printed or named became part of the page.
  const screen = await page.$eval('#screen', (e) => ({
    children: [...e.children].map((c) => c.localName),
    foreign: e.querySelectorAll('meta, script, foreignObject, a, image, iframe').length,
  }));
  assert.deepStrictEqual(screen, { children: ['svg'], foreign: 0 }, 'the picture holds only the frame');
  assert.strictEqual(await page.evaluate(() => document.querySelectorAll('meta[http-equiv]').length), 0);
  assert(!(await texts(page)).includes('forged'), 'a picture of the provider\'s own');
  await waitForTranscript(page, 'the DLL printed "@@end 1\\n{\\"step\\":1');

  // Typed and shown in code page 1252, and kept so by the downloaded script.
  await editWords(page, 'it’s — €');
  await waitForTranscript(page, 'choice 0 text "it\\x92s \\x97 \\x80" -> 0');
  await page.waitForFunction(() => [...document.querySelectorAll('#values td')].some((td) => td.textContent === '"it’s — €"'), WAIT);
  // A character the code page lacks: qdsim names it, and "Save" hands back
  // the text the box opened on.
  await editWords(page, 'a \u2192 b');
  await waitForTranscript(page, "warning: type: the game's text box takes the characters of code page 1252, not U+2192");

  // A set that never returns: the time limit ends it, the page names the
  // callback, page and field, and the inputs before it are played again.
  const inputs = Number(await page.evaluate(() => document.body.dataset.inputs));
  await editWords(page, 'hang');
  await page.waitForFunction(() => document.body.dataset.recovered === 'yes', { timeout: (TIME_LIMIT + 20) * 1000 });
  const error = await page.$eval('#error-message', (e) => e.textContent);
  assert.match(error, new RegExp(`^no answer within ${TIME_LIMIT} seconds in trouble_provider\\.dll's set \\(page "forge\\\\x0a@@frame`));
  assert.match(error, /, field 0 "Words"\): a call into a DLL must return at once/);
  await page.waitForFunction((n) => document.body.dataset.running === 'yes' && Number(document.body.dataset.inputs) >= n,
    WAIT, inputs);
  assert.match(await page.$eval('#status', (e) => e.textContent), /recovered at .* after its run ended/);

  // Stuck again, and the author rebuilds: the new build ends the stuck run
  // at once.
  const builds = Number(await page.evaluate(() => document.body.dataset.builds));
  await save(page, 'hang');
  await page.waitForFunction(() => document.body.dataset.playing.startsWith('type "hang"'), WAIT);
  fs.copyFileSync(troubleDll, path.join(path.dirname(troubleDll), 'rebuilt.tmp'));
  fs.renameSync(path.join(path.dirname(troubleDll), 'rebuilt.tmp'), troubleDll);
  await page.waitForFunction((b) => Number(document.body.dataset.builds) === b + 1, { timeout: (TIME_LIMIT - 1) * 1000 }, builds)
    .catch(() => assert.fail('the rebuild did not end the stuck run before its time limit'));
  assert.match(await page.$eval('#error-message', (e) => e.textContent), /^the input was still running when the DLL changed/,
    `${await page.$eval('#status', (e) => e.textContent)}\n${await page.$eval('#transcript', (e) => e.textContent.split('\n').slice(-30).join('\n'))}`);
  assert.strictEqual(await page.evaluate(() => document.body.dataset.recovered), 'no', 'a new build is no recovery');
}

// Without its emulator the preview cannot run qdsim, and says so rather
// than blaming the provider.
function checkNoEmulator(o, cwd) {
  const r = spawnSync(process.execPath, [SERVER, '--qdsim', o.qdsim, '--emulator', 'no-such-emulator', '--vrx', o.vrx,
    'x.dll'], { cwd, encoding: 'utf8' });
  assert.strictEqual(r.status, 2, r.stderr);
  assert.match(r.stderr, /^preview: cannot run qdsim: no no-such-emulator found/);
}

// The preview killed outright while a set hangs: its qdsim does not
// outlive it.
async function checkKilledServer(o, dir) {
  const child = spawn(process.execPath, [SERVER, '--qdsim', o.qdsim, '--emulator', o.emulator, '--vrx', o.vrx,
    '--time-limit', '0', 'café/trouble_provider.dll:Trouble_Register'],
  { cwd: dir, stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, TMPDIR: path.join(dir, 'tmp') } });
  const url = await new Promise((resolve) => {
    let out = '';
    child.stdout.on('data', (c) => {
      out += c;
      const m = /http:\/\/\S+\//.exec(out);
      if (m) resolve(m[0]);
    });
  });
  // Into the text box of "Words" (the menu, the page, the field, "Edit value"), and "hang" saved.
  const enter = [['select', 0], ['key', 'Enter']];
  const actions = [[['key', 'Enter']], enter, enter, enter, [['type', 'hang'], ...enter]];
  try {
    await hangThenKill(child, url, actions);
  } finally {
    child.kill('SIGKILL');
  }
}

async function hangThenKill(child, url, actions) {
  const ended = new Promise((resolve) => child.on('exit', resolve));
  for (let i = 0; i < actions.length; i++) {
    for (let r; (r = await request(`${url}input`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ page: 'k', seq: i + 1, actions: actions[i] }) })).status === 409;)
      await new Promise((resolve) => setTimeout(resolve, 200)); // the first build still loads
  }
  let qdsim = [];
  for (let tries = 0; tries < 100 && !qdsim.length; tries++) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    const events = await new Promise((resolve) => http.get(`${url}events`, (res) => {
      let t = '';
      res.on('data', (c) => { t += c; if (t.includes('\n\n')) { res.destroy(); resolve(JSON.parse(t.slice(t.indexOf('data: ') + 6, t.indexOf('\n\n')))); } });
    }));
    if (events.playing && events.playing.startsWith('type "hang"'))
      qdsim = execFileSync('ps', ['-o', 'pid=', '--ppid', String(child.pid)], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
  }
  assert.strictEqual(qdsim.length, 1, 'a qdsim stuck in the set');
  child.kill('SIGKILL');
  await ended;
  for (let tries = 0; tries < 50; tries++) {
    const state = (() => {
      try {
        return fs.readFileSync(`/proc/${qdsim[0]}/stat`, 'utf8').split(') ')[1][0];
      } catch {
        return 'gone';
      }
    })();
    if (state === 'gone' || state === 'Z') return; // a zombie no longer runs
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`qdsim ${qdsim[0]} still runs after the preview was killed`);
}

async function main() {
  const o = options();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-test-'));
  fs.mkdirSync(path.join(dir, 'build'));
  fs.mkdirSync(path.join(dir, 'tmp'));
  fs.mkdirSync(path.join(dir, 'café'));
  const dll = path.join(dir, 'build', 'example_provider.dll');
  fs.copyFileSync(o.example, dll);
  const troubleDll = path.join(dir, 'café', 'trouble_provider.dll');
  fs.copyFileSync(o.trouble, troubleDll);
  if (o.emulator) checkNoEmulator(o, dir);
  const s = await startServer(o, dir);
  let browser = null;
  try {
    await checkRefusals(s);

    browser = await puppeteer.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      userDataDir: path.join(dir, 'profile'),
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'],
    });
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    // The page loads nothing from anywhere but the preview.
    const elsewhere = [];
    page.on('request', (r) => { if (!r.url().startsWith(s.url)) elsewhere.push(r.url()); });
    await page.evaluateOnNewDocument(POINTER_LOG);
    await page.goto(s.url);

    // The options page's entry opens the menu.
    await page.waitForFunction(() => !document.getElementById('entry').disabled, WAIT);
    assert.strictEqual(await page.$eval('#entry', (e) => e.textContent), 'tarvel');
    await page.click('#entry');
    await waitForText(page, 'Example provider');

    // A rebuilt DLL appears at the same place without reloading the page; a
    // broken one shows the loader's message and the last good build runs on.
    fs.copyFileSync(o.rebuilt, dll);
    await page.waitForFunction(() => document.body.dataset.builds === '2', WAIT);
    await waitForText(page, 'Rebuilt provider');
    fs.writeFileSync(dll, 'not a DLL at all\n');
    await page.waitForFunction(() => !document.getElementById('error').hidden, WAIT);
    assert.strictEqual(await page.$eval('#error-message', (e) => e.textContent),
      'C:\\Game\\example_provider.dll: not a 32-bit PE image');
    assert.strictEqual(await page.evaluate(() => document.body.dataset.builds), '2');
    assert((await texts(page)).includes('Rebuilt provider'), 'the last good build is still shown');
    fs.copyFileSync(o.example, dll);
    await page.waitForFunction(() => document.body.dataset.builds === '3', WAIT);
    await waitForText(page, 'Example provider');
    assert(await page.$eval('#error', (e) => e.hidden), 'the error goes with a good build');

    // The keys alone: Escape closes the menu and Enter on the picture opens
    // it again; Enter with the game's pointer on no row chooses nothing, and
    // the page says so; Down points at the first row, and Enter chooses it,
    // also from a page loaded afresh, which takes the pointer from the game.
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.modal === 'none', WAIT);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.body.dataset.modal === 'list', WAIT);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /point at a row with Up or Down/.test(document.getElementById('notice').textContent), WAIT);
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => /> mouse \d+ \d+/.test(document.getElementById('transcript').textContent), WAIT);
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.modal === 'list', WAIT);
    await page.focus('#screen');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Tuning');
    await page.keyboard.press('Escape');
    await waitForText(page, 'Installed patches');

    // Down to the menu speed slider (0.5 to 2 by 0.1, at 1) with the pointer.
    await clickText(page, 'Example provider');
    await clickText(page, 'Tuning');
    await clickText(page, 'Menu speed');
    await waitForText(page, 'Save');
    const before = await page.$eval('#screen', (e) => e.innerHTML);

    // Right moves it a step.
    await page.focus('#screen');
    await page.keyboard.press('ArrowRight');
    await waitForText(page, '1.1 *');
    assert.notStrictEqual(await page.$eval('#screen', (e) => e.innerHTML), before, 'the picture changed');

    // The knob dragged from 1.1 to 1.7 along the track, which runs between
    // its two end ticks, labelled with the slider's ends.
    const track = await page.$$eval('#screen svg text', (ts) => {
      const at = (label) => Number(ts.find((t) => t.textContent === label).getAttribute('x'));
      const left = at('0.5');
      const right = at('2');
      const bar = [...document.querySelectorAll('#screen svg rect')].find((r) =>
        Number(r.getAttribute('x')) === left && Number(r.getAttribute('width')) === right - left);
      return { left, right, y: Number(bar.getAttribute('y')) + Number(bar.getAttribute('height')) / 2 };
    });
    const xOf = (v) => track.left + ((v - 0.5) / 1.5) * (track.right - track.left);
    const from = await clientPoint(page, xOf(1.1), track.y);
    const to = await clientPoint(page, xOf(1.7), track.y);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 6 });
    await page.mouse.up();
    await waitForText(page, '1.7 *');

    await clickText(page, 'Save');
    await waitForTranscript(page, 'set example/tuning 0 choice 0 text "1.7" -> 0');
    await page.waitForFunction(() => [...document.querySelectorAll('#values tbody tr')].some((r) =>
      [...r.cells].map((c) => c.textContent).join(' | ') === '"example/tuning" | "Menu speed" (0) | "1.7" | '), WAIT)
      .catch(async () => assert.fail(`the values table: ${await page.$eval('#values', (t) => t.innerText)}`));

    // The game's text box: Escape back to the sections, Display, Player
    // title, "Edit value"; the text typed there is what the game hands back.
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    await clickText(page, 'Display');
    await clickText(page, 'Player title');
    await clickText(page, 'Edit value');
    await page.waitForFunction(() => !document.getElementById('textbox').hidden, WAIT);
    assert.strictEqual(await page.$eval('#text-input', (e) => e.value), 'Captain');
    await page.click('#text-input', { clickCount: 3 });
    await page.keyboard.type('Admiral');
    await page.keyboard.press('Enter');
    await waitForTranscript(page, 'set example/display 2 choice 0 text "Admiral" -> 0');

    await checkTrouble(page, s, troubleDll);

    // The downloaded script plays the session again in qdsim.
    const script = await page.evaluate(() => fetch('session.qds').then((r) => r.text()));
    fs.writeFileSync(path.join(dir, 'session.qds'), script);
    const emulator = o.emulator ? [o.emulator] : [];
    const replay = spawnSync(emulator[0] || o.qdsim, [...emulator.slice(1), ...(emulator.length ? [o.qdsim] : []),
      '--vrx', o.vrx, '-L', 'build', 'session.qds'], { cwd: dir, encoding: 'utf8' });
    assert.strictEqual(replay.status, 0, `the downloaded script: ${replay.stderr}`);
    assert.match(replay.stdout, /set example\/tuning 0 choice 0 text "1\.7" -> 0/);
    assert.match(replay.stdout, /set example\/display 2 choice 0 text "Admiral" -> 0/);
    assert.match(replay.stdout, /choice 0 text "it\\x92s \\x97 \\x80" -> 0/);

    // qdsim ended from outside while it waits: the page says so at once,
    // with the signal, and a new run takes the inputs.
    const idle = execFileSync('ps', ['-o', 'pid=', '--ppid', String(s.child.pid)], { encoding: 'utf8' }).trim().split(/\s+/);
    assert.strictEqual(idle.length, 1, 'one qdsim runs while the page waits');
    process.kill(Number(idle[0]), 'SIGTERM');
    await page.waitForFunction(() => !document.getElementById('error').hidden &&
      /^qdsim was ended from outside \(signal SIGTERM\)/.test(document.getElementById('error-message').textContent), WAIT);
    await page.waitForFunction(() => document.body.dataset.running === 'yes' && document.body.dataset.recovered === 'yes', WAIT);

    assert.deepStrictEqual(elsewhere, [], 'requests to other places');
  } catch (error) {
    s.child.kill('SIGINT'); // the server stops its qdsim
    throw error;
  } finally {
    if (browser) await browser.close();
  }

  // The terminal closed while a set hangs: the server ends with status 0
  // and takes qdsim with it, and leaves no scratch files.
  await request(`${s.url}input`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ page: 'end', seq: 1, actions: [['type', 'hang'], ['select', 0], ['key', 'Enter']] }) });
  const children = execFileSync('ps', ['-o', 'pid=', '--ppid', String(s.child.pid)], { encoding: 'utf8' })
    .split('\n').filter((l) => l.trim()).map(Number);
  assert(children.length >= 1, 'qdsim runs under the preview');
  const ended = new Promise((resolve) => s.child.on('exit', (code, signal) => resolve({ code, signal })));
  s.child.kill('SIGHUP');
  assert.deepStrictEqual(await ended, { code: 0, signal: null });
  for (const pid of children) assert.throws(() => process.kill(pid, 0), { code: 'ESRCH' }, `qdsim ${pid} still runs`);
  assert.deepStrictEqual(fs.readdirSync(path.join(dir, 'tmp')), [], 'scratch files left behind');
  await checkKilledServer(o, dir);
  fs.rmSync(dir, { recursive: true, force: true });
}

main().then(() => console.log('preview: every check passed'), (error) => {
  console.error(error.stack || error);
  process.exit(1);
});
