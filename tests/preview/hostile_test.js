'use strict';
// The preview against a provider that attacks it (hostile_provider.c): a
// flood of debug strings and a 2 MB page id make records of bounded size
// that say what they left out, and the server stays quick; records too long,
// or answering no line, end the run; the DLL's own system calls meet the
// sandbox's walls (a file outside the game's folder, a forged record, a
// blocked time limit that the server's own deadline ends); without a
// sandbox the preview says so, and the same DLL does escape.
//
// node hostile_test.js --qdsim PATH --emulator CMD --vrx PATH --hostile DLL
// Exits 77 (skipped) where bubblewrap cannot make a sandbox.
const assert = require('assert');
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { QdsimRun } = require('../../tools/preview/qdsim_run');
const { sandboxProblem } = require('../../tools/preview/sandbox');

const SERVER = path.resolve(__dirname, '..', '..', 'tools', 'preview', 'server.js');
const MAX_RECORD_SEEN = 1024 * 1024;

function options() {
  const o = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i + 1 < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['qdsim', 'emulator', 'vrx', 'hostile']) assert(k in o, `--${k} is missing`);
  o.emulator = o.emulator.split(/[ ;]/).filter((w) => w);
  return o;
}

// qdsim's own records for a script, each checked against its caps.
function records(o, exportName, lines, cwd) {
  const script = [`load ${o.hostile}`, `call ${path.basename(o.hostile)} ${exportName}`, 'apply', 'options', ...lines];
  const command = [...o.emulator, o.qdsim, '--interactive', '--vrx', o.vrx, '--game-dir', path.join(cwd, 'game'),
    '--write-dir', path.join(cwd, `w-${exportName}`)];
  const r = spawnSync(command[0], command.slice(1), { input: script.join('\n') + '\n', encoding: 'utf8', cwd,
    maxBuffer: 256 * 1024 * 1024 });
  assert.strictEqual(r.status, 0, `${exportName}: qdsim ended with ${r.status}: ${r.stderr}`);
  return r.stdout.trim().split('\n').map((line) => {
    assert(line.length <= MAX_RECORD_SEEN, `${exportName}: a record of ${line.length} bytes`);
    return JSON.parse(line);
  });
}

function checkRecordCaps(o, cwd) {
  const open = ['key Enter', 'select 0', 'key Enter', 'frame'];
  const flood = records(o, 'Flood_Register', open, cwd);
  const floodCut = flood.filter((r) => r.cut.some((c) => /^debug strings past the step's first 200 \(\d+ left out\)$/.test(c)));
  assert(floodCut.length >= 2, `the flood at registration and in get is said to be cut: ${JSON.stringify(flood.map((r) => r.cut))}`);
  const big = records(o, 'BigId_Register', open, cwd);
  const values = big.flatMap((r) => r.values);
  assert(values.length > 0, 'the 2 MB page was read');
  for (const v of values) assert.strictEqual(v.page, 'i'.repeat(256), 'a page id is sent as its first 256 bytes');
  assert(big.some((r) => r.cut.includes('page ids past their first 256 bytes (1 left out)')), 'the cut id is said');
}

// A stand-in for qdsim that answers each line with what `script` writes.
function fakeRun(script, deadline = 0) {
  return new QdsimRun([process.execPath, '-e', `
    const out = (s) => new Promise((r) => process.stdout.write(s, r));
    let step = 0;
    require('readline').createInterface({ input: process.stdin }).on('line', async (line) => {
      step++;
      ${script}
    });`], os.tmpdir(), deadline);
}

async function checkReader() {
  // 12 MB in 64 KB chunks: read in linear time (the old reader took minutes).
  let run = fakeRun(`const body = 'x'.repeat(65536);
    await out('{"step":' + step + ',"line":' + JSON.stringify(line) + ',"transcript":["');
    for (let i = 0; i < 190; i++) await out(body);
    await out('"]}\\n');`);
  const started = Date.now();
  const record = await run.play('frame');
  assert.strictEqual(record.transcript[0].length, 190 * 65536);
  assert(Date.now() - started < 10000, `a 12 MB record took ${Date.now() - started} ms`);
  await run.kill();

  const refused = [
    ['a line past the cap', `for (;;) await out('x'.repeat(1 << 20));`, /a line of more than 16777216 bytes/],
    ['a record of another step', `await out('{"step":7,"line":"frame","transcript":[]}\\n');`, /answers no line it was given/],
    ['a record of another line', `await out('{"step":1,"line":"key Enter","transcript":[]}\\n');`, /answers no line/],
    ['a second record', `for (let i = 0; i < 2; i++) await out('{"step":1,"line":"frame","transcript":[]}\\n');`,
      /answers no line/],
    ['no answer', '', /no answer to "frame" within 1 seconds/],
  ];
  for (const [what, script, message] of refused) {
    run = fakeRun(script, what === 'no answer' ? 1 : 30);
    const answer = run.play('frame');
    const next = answer.then(() => run.play('frame'));
    await assert.rejects(next, message, what);
    await run.ended;
  }
}

function request(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      let text = '';
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, text }));
    }).on('error', reject);
  });
}

// A preview of the hostile DLL's `exports`, its states as they come.
function startServer(o, cwd, exports, { env = process.env, extra = [] } = {}) {
  const child = spawn(process.execPath, [SERVER, '--qdsim', o.qdsim, '--emulator', o.emulator.join(' '), '--vrx', o.vrx,
    '--game-dir', 'game', ...extra, `${o.hostile}:${exports}`],
  { cwd, stdio: ['ignore', 'pipe', 'pipe'], env: { ...env, TMPDIR: path.join(cwd, 'tmp') } });
  const s = { child, output: '', states: [], largest: 0, waiters: [] };
  child.stderr.on('data', (c) => { s.output += c; });
  s.ready = new Promise((resolve, reject) => {
    child.stdout.on('data', (c) => {
      s.output += c;
      const m = /http:\/\/127\.0\.0\.1:\d+\/\w+\//.exec(s.output);
      if (m && !s.url) {
        s.url = m[0];
        listen(s);
        resolve(s);
      }
    });
    child.on('exit', (code) => reject(new Error(`the preview ended with status ${code}:\n${s.output}`)));
  });
  s.stop = () => new Promise((resolve) => {
    child.on('exit', resolve);
    child.kill('SIGTERM');
  });
  return s.ready;
}

function listen(s) {
  http.get(`${s.url}events`, (res) => {
    let buffer = '';
    res.setEncoding('utf8');
    res.on('data', (c) => {
      buffer += c;
      let end;
      while ((end = buffer.indexOf('\n\n')) !== -1) {
        const event = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const m = /^data: (.*)$/m.exec(event);
        if (!m) continue;
        s.largest = Math.max(s.largest, m[1].length);
        s.states.push(JSON.parse(m[1]));
        for (const w of s.waiters.splice(0)) w();
      }
    });
  });
}

async function until(s, what, test, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const found = s.states.find(test);
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`no state where ${what} within ${seconds} s:\n${s.output}\n` +
      JSON.stringify(s.states[s.states.length - 1] || null).slice(0, 2000));
    await new Promise((resolve) => {
      s.waiters.push(resolve);
      setTimeout(resolve, 500);
    });
  }
}

async function checkFlood(o, cwd, sandboxed) {
  const s = await startServer(o, cwd, 'Flood_Register');
  try {
    const state = await until(s, 'the flood ran', (st) => st.running);
    assert(state.steps.some((step) => step.events.some((e) => /^\[not sent: debug strings past/.test(e))),
      'the page says what was left out');
    const started = Date.now();
    assert.strictEqual((await request(s.url)).status, 200);
    assert(Date.now() - started < 2000, `the page took ${Date.now() - started} ms beside the flood`);
    assert(s.largest < 2 * MAX_RECORD_SEEN, `a state of ${s.largest} bytes`);
    assert.strictEqual(state.sandbox.on, sandboxed, `the preview runs qdsim in a sandbox: ${JSON.stringify(state.sandbox)}`);
  } finally {
    await s.stop();
  }
}

// The DLL's own system calls, inside the sandbox and (for contrast) without.
async function checkSystemCalls(o, cwd, sandboxed) {
  const target = path.join(cwd, sandboxed ? 'outside-sandboxed.txt' : 'outside-bare.txt');
  fs.writeFileSync(path.join(cwd, 'game', 'hostile.ini'), `[escape]\r\ntarget=${target}\r\n`);
  const env = { ...process.env };
  // Without bwrap on PATH the sandbox cannot be made.
  if (!sandboxed) env.PATH = fs.mkdtempSync(path.join(cwd, 'nobwrap-'));
  const emulator = spawnSync('sh', ['-c', `command -v ${o.emulator[0]}`], { encoding: 'utf8' }).stdout.trim();
  const s = await startServer({ ...o, emulator: [emulator || o.emulator[0], ...o.emulator.slice(1)] }, cwd,
    'Escape_Register,Forge_Register', { env });
  try {
    const state = await until(s, 'the forged record ended the build', (st) => st.error && !st.replaying);
    assert.match(state.error.message, /answers no line it was given/);
    for (const st of s.states) {
      assert(!/forged/.test(JSON.stringify(st.steps)) && st.entry !== 'forged' && !/forged/.test(st.svg || ''),
        'a forged record reached the page');
    }
    if (sandboxed) {
      assert(!fs.existsSync(target), 'the DLL wrote outside the game\'s folder through the sandbox');
      assert.deepStrictEqual(state.sandbox, { on: true, why: null });
    } else {
      assert.strictEqual(fs.readFileSync(target, 'utf8'), 'escaped\n', 'the fixture escapes where nothing walls it in');
      assert.strictEqual(state.sandbox.on, false);
      assert.match(state.sandbox.why, /no bwrap found/);
      assert.match(s.output, /preview: no sandbox: no bwrap found .*system calls can read and write what you can/);
    }
  } finally {
    await s.stop();
  }
}

// sandbox.js walls in any qdsim: a script run of the same escape.
function checkSandboxCommand(o, cwd) {
  const target = path.join(cwd, 'outside-command.txt');
  fs.writeFileSync(path.join(cwd, 'game', 'hostile.ini'), `[escape]\r\ntarget=${target}\r\n`);
  fs.writeFileSync(path.join(cwd, 'escape.qds'), `load ${o.hostile}\ncall hostile_provider.dll Escape_Register\n`);
  const r = spawnSync(process.execPath, [path.join(path.dirname(SERVER), 'sandbox.js'), '--read', o.qdsim, '--read', o.vrx,
    '--read', o.hostile, '--read', path.join(cwd, 'escape.qds'), '--write', path.join(cwd, 'game'), '--',
    ...o.emulator, o.qdsim, '--vrx', o.vrx, '--game-dir', path.join(cwd, 'game'), 'escape.qds'], { cwd, encoding: 'utf8' });
  assert.strictEqual(r.status, 0, `qdsim in sandbox.js: ${r.stdout}${r.stderr}`);
  assert.match(r.stdout, /Escape_Register -> 1/);
  assert(!fs.existsSync(target), 'the DLL wrote outside the game\'s folder through sandbox.js');
}

async function checkDeadline(o, cwd) {
  const s = await startServer(o, cwd, 'Alarm_Register', { extra: ['--time-limit', '1'] });
  try {
    const started = Date.now();
    const state = await until(s, 'the server ended the blocked run', (st) => st.error && !st.replaying, 40);
    assert.match(state.error.message, /^no answer to "call hostile_provider.dll Alarm_Register" within 11 seconds/);
    assert(Date.now() - started < 30000);
  } finally {
    await s.stop();
  }
}

async function main() {
  const o = options();
  const problem = sandboxProblem();
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'hostile-'));
  fs.mkdirSync(path.join(cwd, 'game'));
  fs.mkdirSync(path.join(cwd, 'tmp'));
  try {
    checkRecordCaps(o, cwd);
    await checkReader();
    await checkSystemCalls(o, cwd, false);
    await checkFlood(o, cwd, !problem);
    await checkDeadline(o, cwd);
    if (problem) {
      process.stdout.write(`skipped the sandbox's checks: ${problem}\n`);
      process.exitCode = 77;
      return;
    }
    await checkSystemCalls(o, cwd, true);
    checkSandboxCommand(o, cwd);
    assert.deepStrictEqual(fs.readdirSync(path.join(cwd, 'tmp')), [], 'the previews left scratch files');
    process.stdout.write('hostile provider: walled in\n');
  } finally {
    fs.rmSync(cwd, { recursive: true, force: true });
  }
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
