#!/usr/bin/env node
'use strict';
// The live preview: qdsim runs the module with the author's provider DLLs,
// and a page on the loopback address shows the menu and takes the author's
// pointer, keys and text.  See README.md beside this file.
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { Session, inputLines } = require('./session');
const { bwrapArguments, sandboxProblem, onPath } = require('./sandbox');
const { spawnSync } = require('child_process');

const ROOT = path.resolve(__dirname, '..', '..');
// The command the author typed: the SDK's launcher names itself.
const COMMAND = process.env.QD_PREVIEW_COMMAND || 'node tools/preview/server.js';
const USAGE_INDENT = ' '.repeat(`usage: ${COMMAND} `.length);
const USAGE = `usage: ${COMMAND} [--port N] [--qdsim PATH] [--emulator CMD] [--vrx PATH]
${USAGE_INDENT}[--exe PATH] [--game-dir DIR] [-L DIR]... [--font-size PX]
${USAGE_INDENT}[--time-limit SECONDS] [--no-sandbox] DLL[:EXPORT[,EXPORT]...]...`;
// Every answer: the browser takes its type as sent, never guesses one.
const NOSNIFF = { 'X-Content-Type-Options': 'nosniff' };
const MAX_BODY = 16384;
// What the server adds to qdsim's time limit before it ends a run itself:
// room for qemu's start and a slow machine.
const DEADLINE_MARGIN = 10;

function usage(message) {
  if (message) process.stderr.write(`preview: ${message}\n`);
  process.stderr.write(USAGE + '\n');
  process.exit(2);
}

function parseArgs(argv) {
  const o = { port: 0, qdsim: null, emulator: null, gameDir: 'qdsim-game', passed: [], dlls: [], sandbox: true };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--port') {
      o.port = Number(value());
      if (!Number.isInteger(o.port) || o.port < 0 || o.port > 65535) usage('--port takes 0 to 65535');
    } else if (a === '--qdsim') o.qdsim = value();
    else if (a === '--emulator') o.emulator = value();
    else if (a === '--game-dir') o.gameDir = value();
    else if (a === '--no-sandbox') o.sandbox = false;
    else if (a === '--vrx' || a === '--exe' || a === '-L' || a === '--font-size' || a === '--time-limit') o.passed.push(a, value());
    else if (a === '-h' || a === '--help') {
      process.stdout.write(USAGE + '\n');
      process.exit(0);
    } else if (a.startsWith('-')) usage(`unknown option ${a}`);
    else o.dlls.push(dllArgument(a));
  }
  if (!o.dlls.length) usage('name at least one provider DLL');
  // qdsim's `load` looks for a relative path in the -L folders when it is
  // not found from the current directory; the file watched is the one it loads.
  const dirs = o.passed.filter((v, i) => i % 2 === 1 && o.passed[i - 1] === '-L');
  for (const d of o.dlls) {
    if (path.isAbsolute(d.given) || fs.existsSync(d.file)) continue;
    const found = dirs.map((dir) => path.resolve(dir, d.given)).find((f) => fs.existsSync(f));
    if (found) d.file = found;
  }
  const names = new Set();
  for (const d of o.dlls) {
    if (names.has(d.name.toLowerCase())) usage(`two DLLs named ${d.name}: qdsim tells DLLs apart by their file names`);
    names.add(d.name.toLowerCase());
  }
  return o;
}

// DLL[:EXPORT[,EXPORT]...]: qdsim's rule (its --check), so that a path
// with a ':' of its own still works: the part after the last ':' names
// exports when it holds no '/' or '\'.
function dllArgument(a) {
  const colon = a.lastIndexOf(':');
  let file = a;
  let exports = [];
  if (colon > 0 && !/[\\/]/.test(a.slice(colon + 1))) {
    file = a.slice(0, colon);
    exports = a.slice(colon + 1).split(',').filter((e) => e);
  }
  for (const e of exports) if (!/^[A-Za-z_@?$][\w@?$]*$/.test(e)) usage(`not an export name: ${e}`);
  if (/\s/.test(file)) usage(`a DLL path without blanks, please (qdsim's "load" takes one word): ${file}`);
  // `given` goes into the script as typed, so that the downloaded script
  // replays from the same directory.
  return { file: path.resolve(file), given: file, name: path.basename(file), exports };
}

// How i386 programs run here: the test tree's own finding when qdsim is the
// one built there, else qemu-i386 unless this is an i386 machine.
function emulatorFor(qdsim, given) {
  if (given !== null) return given.split(' ').filter((w) => w);
  for (let dir = path.dirname(qdsim); dir !== path.dirname(dir); dir = path.dirname(dir)) {
    const cache = path.join(dir, 'CMakeCache.txt');
    if (fs.existsSync(cache)) {
      const m = /^QD_I386_EMULATOR:\w+=(.*)$/m.exec(fs.readFileSync(cache, 'utf8'));
      if (m) return m[1].split(';').filter((w) => w);
      break;
    }
  }
  return process.arch === 'ia32' ? [] : ['qemu-i386'];
}

// A program named without a '/' is looked for on PATH, as spawn does.
function programExists(name) {
  const executable = (file) => {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return fs.statSync(file).isFile();
    } catch {
      return false;
    }
  };
  if (name.includes('/')) return executable(name);
  return (process.env.PATH || '').split(':').some((dir) => executable(path.join(dir || '.', name)));
}

// The release the previewed module and qdsim belong to, as qdsim tells it;
// empty when it cannot tell.
function versionOf(emulator, qdsim) {
  const run = [...emulator, qdsim, '--version'];
  const r = spawnSync(run[0], run.slice(1), { encoding: 'utf8', timeout: 20000 });
  const m = /^qdsim ([\w.+-]+)$/m.exec(r.stdout || '');
  return m ? m[1] : '';
}

// The module qdsim loads when --vrx names none: beside qdsim (an SDK), else
// the one of the build tree qdsim lies in.
function defaultVrx(qdsim) {
  for (let dir = path.dirname(qdsim); dir !== path.dirname(dir); dir = path.dirname(dir)) {
    const file = path.join(dir, 'tarvel_options.vrx');
    if (fs.existsSync(file)) return file;
  }
  return null;
}

// How each qdsim run is walled in: a function from its command line and
// write folder to the command that runs it, and what the page and the log
// say of it.
function sandboxFor(o, qdsim, emulator) {
  const problem = o.sandbox ? sandboxProblem() : 'turned off with --no-sandbox';
  if (problem) {
    return {
      wrap: null,
      state: { on: false, why: problem },
      log: `preview: no sandbox: ${problem}. qdsim and your DLL's code run with your own rights: ` +
        "qdsim's stand-ins keep the DLL's file calls in the game's folder, but code that makes its own " +
        'system calls can read and write what you can, reach the network and outlive its time limit\n',
    };
  }
  const option = (name) => o.passed.filter((v, i) => i % 2 === 1 && o.passed[i - 1] === name);
  const vrx = option('--vrx').map((v) => path.resolve(v))[0] || defaultVrx(qdsim);
  const read = [qdsim, ...(vrx ? [vrx] : []), ...o.dlls.map((d) => d.file), ...option('-L'), path.resolve(o.gameDir)];
  // A launcher script (the SDK's bin/qdsim) runs the program and module of
  // the folder above it.
  if (fs.readFileSync(qdsim).subarray(0, 2).toString() === '#!') read.push(path.dirname(path.dirname(qdsim)));
  if (emulator.length && onPath(emulator[0])) read.push(onPath(emulator[0]));
  const bwrap = onPath('bwrap');
  return {
    wrap: (command, writeDir) => [bwrap, ...bwrapArguments(command, { read, write: [writeDir], cwd: process.cwd() })],
    state: { on: true, why: null },
    log: 'preview: each qdsim runs in a sandbox (bubblewrap): it reads only the game\'s folder, the DLLs and the ' +
      'system\'s programs, writes only its own folder, and has no network\n',
  };
}

function main() {
  const o = parseArgs(process.argv.slice(2));
  const qdsim = path.resolve(o.qdsim || path.join(ROOT, 'build', 'linux', 'tools', 'qdsim', 'qdsim'));
  if (!fs.existsSync(qdsim)) {
    process.stderr.write(`preview: no qdsim at ${qdsim}: run \`make qdsim\` first, or name it with --qdsim\n`);
    process.exit(2);
  }
  const emulator = emulatorFor(qdsim, o.emulator);
  if (emulator.length && !programExists(emulator[0])) {
    process.stderr.write(`preview: cannot run qdsim: no ${emulator[0]} found, which runs 32-bit programs here ` +
      '(Debian: apt-get install qemu-user), or name the emulator with --emulator\n');
    process.exit(2);
  }
  for (const d of o.dlls) if (!fs.existsSync(d.file)) process.stderr.write(`preview: ${d.file} does not exist yet; the preview starts when it does\n`);

  const token = crypto.randomBytes(16).toString('hex');
  const page = fs.readFileSync(path.join(__dirname, 'page.html'), 'utf8');
  const clients = new Set();
  const seen = new Map(); // each page's last input, by the page's own id
  let port = 0;

  const version = versionOf(emulator, qdsim);
  const sandbox = sandboxFor(o, qdsim, emulator);
  process.stderr.write(sandbox.log);
  const limit = o.passed.filter((v, i) => i % 2 === 1 && o.passed[i - 1] === '--time-limit').map(Number).pop();
  const timeLimit = Number.isFinite(limit) ? limit : 5;
  // The page's state, serialised once for every client; a state that cannot
  // be (whatever a DLL sent) is said on stderr, and the server goes on.
  const stateText = () => {
    try {
      return JSON.stringify({ ...session.state(), sandbox: sandbox.state });
    } catch (error) {
      process.stderr.write(`preview: the page's state cannot be sent: ${error.message}\n`);
      return null;
    }
  };
  const session = new Session({
    qdsim: [...emulator, qdsim, '--interactive', ...o.passed],
    wrap: sandbox.wrap,
    deadline: timeLimit > 0 ? timeLimit + DEADLINE_MARGIN : 0,
    dlls: o.dlls,
    cwd: process.cwd(),
    gameDir: path.resolve(o.gameDir),
    onChange: () => {
      const text = stateText();
      if (text === null) return;
      const data = `data: ${text}\n\n`;
      for (const res of clients) res.write(data);
    },
  });

  const send = (res, status, text, headers = {}) => {
    res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store', ...NOSNIFF, ...headers });
    res.end(text + '\n');
  };

  // The token is the page's only key: a page of another site in the same
  // browser can send requests here but cannot know it.
  const tokenBytes = Buffer.from(token);
  const tokenOk = (given) => {
    const b = Buffer.from(given || '');
    return b.length === tokenBytes.length && crypto.timingSafeEqual(b, tokenBytes);
  };

  const routes = {
    '': {
      GET: (req, res) => {
        // A fresh nonce for each page: the page's own script runs, and
        // nothing that found its way into a picture can.
        const nonce = crypto.randomBytes(12).toString('base64');
        res.writeHead(200, {
          'Content-Type': 'text/html; charset=utf-8',
          'Cache-Control': 'no-store',
          'Referrer-Policy': 'no-referrer',
          ...NOSNIFF,
          'Content-Security-Policy': `default-src 'none'; script-src 'nonce-${nonce}'; style-src 'unsafe-inline'; ` +
            "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
        });
        res.end(page.replace(/\{\{NONCE\}\}/g, nonce).replace(/\{\{VERSION\}\}/g, version));
      },
    },
    events: {
      GET: (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store', ...NOSNIFF });
        res.write(`retry: 1000\ndata: ${stateText() || '{}'}\n\n`);
        clients.add(res);
        req.on('close', () => clients.delete(res));
      },
    },
    input: {
      POST: (req, res) => {
        if (!/^application\/json\b/.test(req.headers['content-type'] || ''))
          return send(res, 415, 'an input is sent as application/json');
        readBody(req, res, (body) => {
          let input;
          let lines;
          try {
            input = JSON.parse(body);
            lines = inputLines(input.actions, session.keys());
            if (typeof input.page !== 'string' || !/^\w{1,64}$/.test(input.page) || !Number.isSafeInteger(input.seq) ||
                input.seq < 1)
              throw new Error('"page" (letters and digits) and "seq" (a counter from 1) name the input');
          } catch (error) {
            return send(res, 400, `bad input: ${error.message}`);
          }
          if (!session.running() && !session.replaying) return send(res, 409, 'no build runs: the page says why');
          // A page sends an input again when the connection failed under it;
          // one that arrived the first time is not played twice.
          if (input.seq <= (seen.get(input.page) || 0)) return send(res, 200, 'had it already');
          seen.delete(input.page);
          seen.set(input.page, input.seq);
          if (seen.size > 100) seen.delete(seen.keys().next().value);
          session.add(lines);
          send(res, 202, 'queued');
        });
      },
    },
    'session.qds': {
      GET: (req, res) => {
        const text = `# qdsim script of a preview session, ${new Date().toISOString()}\n` +
          // A folder's name with a line break in it stays inside its comment.
          `# replay in ${process.cwd()}:\n#   ${[...emulator, path.relative(process.cwd(), qdsim), ...o.passed, '--game-dir', o.gameDir].join(' ')} session.qds\n`
            .replace(/[\r\n](?!$|#)/g, ' ') +
          session.script().join('\n') + '\n';
        // UTF-8, as qdsim reads it: paths keep their letters, and typed
        // texts are ASCII with \xNN for the game's other bytes.
        res.writeHead(200, {
          'Content-Type': 'text/plain; charset=utf-8',
          'Content-Disposition': 'attachment; filename="session.qds"',
          'Cache-Control': 'no-store',
          ...NOSNIFF,
        });
        res.end(text);
      },
    },
  };

  const server = http.createServer((req, res) => {
    try {
      const host = req.headers.host;
      if (host !== `127.0.0.1:${port}` && host !== `localhost:${port}`)
        return send(res, 403, 'refused: the preview answers only requests addressed to 127.0.0.1');
      const parts = req.url.split('?')[0].split('/');
      if (parts[0] !== '' || !tokenOk(parts[1]))
        return send(res, 403, 'refused: the address needs the token the preview printed when it started');
      if (parts.length === 2) return send(res, 301, 'moved', { Location: `/${token}/` });
      // Own properties only: "__proto__" or "constructor" is no route.
      const name = parts.slice(2).join('/');
      const route = Object.prototype.hasOwnProperty.call(routes, name) ? routes[name] : null;
      if (!route) return send(res, 404, `not found: ${req.url.split('?')[0].replace(token, 'TOKEN')}`);
      const handler = Object.prototype.hasOwnProperty.call(route, req.method) ? route[req.method] : null;
      if (!handler) return send(res, 405, `method ${req.method} not allowed here`, { Allow: Object.keys(route).join(', ') });
      // A page of another site may post here (without reading the answer):
      // the browser names that site, and its posts are refused.
      const origin = req.headers.origin;
      if (req.method === 'POST' && origin !== undefined && origin !== `http://127.0.0.1:${port}` &&
          origin !== `http://localhost:${port}`)
        return send(res, 403, `refused: a post from ${origin}, not from the preview's page`);
      handler(req, res);
    } catch (error) {
      process.stderr.write(`preview: ${error.stack}\n`);
      if (!res.headersSent) send(res, 500, 'the preview failed on this request; it goes on running');
      else res.end();
    }
  });

  // Browsers keep idle connections for minutes and reuse them for a POST,
  // which they do not send again when the server closed the connection just
  // then: the server waits longer than they do.
  server.keepAliveTimeout = 10 * 60 * 1000;

  // A request Node cannot parse: a clear answer, and the server goes on.
  server.on('clientError', (error, socket) => {
    if (socket.writable)
      socket.end('HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nX-Content-Type-Options: nosniff\r\n' +
        'Connection: close\r\n\r\n' +
        `malformed request: ${error.code || error.message}\n`);
    else socket.destroy();
  });

  server.on('error', (error) => {
    process.stderr.write(`preview: cannot listen on 127.0.0.1:${o.port}: ${error.message}\n`);
    session.stop().finally(() => process.exit(1));
  });

  server.listen(o.port, '127.0.0.1', () => {
    port = server.address().port;
    session.start();
    // The address once the page's inputs can be checked against the keys
    // qdsim names.
    session.keysKnown.then(() => process.stdout.write(`preview: tarvel_options ${version || '(version unknown)'}\n` +
      `preview: http://127.0.0.1:${port}/${token}/\n` +
      'preview: open that address in a browser; Ctrl+C stops the preview\n'));
  });

  const keepAlive = setInterval(() => {
    for (const res of clients) res.write(': still here\n\n');
  }, 15000);

  const stop = async () => {
    clearInterval(keepAlive);
    for (const res of clients) res.end();
    server.close();
    server.closeAllConnections();
    await session.stop();
    process.stdout.write('preview: stopped\n');
    process.exit(0);
  };
  // A closed terminal (SIGHUP) stops it as Ctrl+C does: nothing of the
  // preview is left running or on disk.
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  process.on('SIGHUP', stop);
  // Whatever goes wrong inside a state update is said, and the preview
  // goes on serving: no provider's output may end it.
  process.on('unhandledRejection', (error) => {
    process.stderr.write(`preview: ${error && error.stack ? error.stack : error}\n`);
  });
}

function readBody(req, res, then) {
  const chunks = [];
  let size = 0;
  req.on('error', () => {}); // the browser went away mid-request: nothing to answer
  // A body too large is read to its end and dropped, so that the client
  // gets the answer rather than a reset connection.
  req.on('data', (chunk) => {
    size += chunk.length;
    if (size <= MAX_BODY) chunks.push(chunk);
  });
  req.on('end', () => {
    if (size > MAX_BODY) {
      res.writeHead(413, { 'Content-Type': 'text/plain; charset=utf-8', ...NOSNIFF });
      res.end(`an input is at most ${MAX_BODY} bytes\n`);
    } else then(Buffer.concat(chunks).toString('utf8'));
  });
}

// Run as the preview; required (by its tests), its argument rule alone.
if (require.main === module) main();
module.exports = { dllArgument };
