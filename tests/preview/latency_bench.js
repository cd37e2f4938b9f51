'use strict';
// The live preview's latency, measured rather than asserted: the time from
// posting an input to the page's state that shows its frame (median and
// 90th percentile over many inputs), and the time a rebuild takes to replay
// every input so far.
//
// node tests/preview/latency_bench.js --qdsim PATH --emulator CMD --vrx PATH --example DLL [--inputs N]
const assert = require('assert');
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const SERVER = path.resolve(__dirname, '..', '..', 'tools', 'preview', 'server.js');

function options() {
  const o = { inputs: '500' };
  const argv = process.argv.slice(2);
  for (let i = 0; i + 1 < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['qdsim', 'emulator', 'vrx', 'example']) assert(k in o, `--${k} is missing`);
  return o;
}

function post(url, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${url}input`, { method: 'POST', headers: { 'Content-Type': 'application/json' } }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode < 300 ? resolve() : reject(new Error(`input answered ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}

// The server's states, as the page gets them; `until(test)` resolves with
// the first state (from now on) that passes.
function watch(url) {
  const waiting = [];
  let last = null;
  http.get(`${url}events`, (res) => {
    let text = '';
    res.setEncoding('utf8');
    res.on('data', (chunk) => {
      text += chunk;
      let end;
      while ((end = text.indexOf('\n\n')) >= 0) {
        const event = text.slice(0, end);
        text = text.slice(end + 2);
        const data = event.split('\n').find((l) => l.startsWith('data: '));
        if (!data) continue;
        last = JSON.parse(data.slice(6));
        for (let i = waiting.length - 1; i >= 0; i--)
          if (waiting[i].test(last)) waiting.splice(i, 1)[0].resolve(last);
      }
    });
  });
  return {
    until: (test) => new Promise((resolve) => (last && test(last) ? resolve(last) : waiting.push({ test, resolve }))),
  };
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

async function main() {
  const o = options();
  for (const k of ['qdsim', 'vrx', 'example']) o[k] = path.resolve(o[k]);
  const count = Number(o.inputs);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-bench-'));
  const dll = path.join(dir, 'example_provider.dll');
  fs.copyFileSync(o.example, dll);
  const child = spawn(process.execPath, [SERVER, '--qdsim', o.qdsim, '--emulator', o.emulator, '--vrx', o.vrx,
    'example_provider.dll:ExampleProvider_Register'], { cwd: dir, stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const url = await new Promise((resolve) => {
      let out = '';
      child.stdout.on('data', (c) => {
        out += c;
        const m = /http:\/\/\S+\//.exec(out);
        if (m) resolve(m[0]);
      });
    });
    const states = watch(url);
    await states.until((s) => s.running && !s.busy);
    let seq = 0;
    const input = async (actions) => {
      const expected = (await states.until(() => true)).inputs + 1;
      const start = process.hrtime.bigint();
      await post(url, { page: 'bench', seq: ++seq, actions });
      await states.until((s) => s.inputs >= expected && !s.playing);
      return Number(process.hrtime.bigint() - start) / 1e6;
    };
    // Into the example's display page, whose frames read three values.
    for (const keys of [['Enter'], ['Enter'], ['Enter']]) await input(keys.map((k) => ['key', k]));
    const times = [];
    for (let i = 0; i < count; i++) times.push(await input([['key', i % 2 ? 'Up' : 'Down']]));
    times.sort((a, b) => a - b);
    console.log(`input to frame: median ${percentile(times, 0.5).toFixed(1)} ms, ` +
      `90th percentile ${percentile(times, 0.9).toFixed(1)} ms over ${count} inputs`);

    const builds = (await states.until(() => true)).builds;
    const touched = Date.now();
    fs.copyFileSync(o.example, `${dll}.new`);
    fs.renameSync(`${dll}.new`, dll);
    const seen = await states.until((s) => s.replaying);
    const start = process.hrtime.bigint();
    await states.until((s) => s.builds > builds);
    console.log(`rebuild: seen after ${Date.now() - touched} ms, ${seen.inputs} inputs replayed in ` +
      `${(Number(process.hrtime.bigint() - start) / 1e6).toFixed(0)} ms`);
  } finally {
    child.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (error) => {
  console.error(error.stack || error);
  process.exit(1);
});
