'use strict';
// The wall around each qdsim the preview starts: bubblewrap (Debian's
// package `bubblewrap`) gives it a view of the host in which only the system's
// programs, qdsim, the module, the provider DLLs and the game's folder can be
// read, only the run's write folder and a private /tmp can be written, with
// no network, its own process numbers and no capabilities, and it ends with
// the preview.  The provider's code runs inside qdsim, so its own system
// calls (under qemu-user, the host's) meet these walls too.
//
// Also a command of its own, for any qdsim:
//   node tools/preview/sandbox.js [--read PATH]... [--write PATH]... -- PROGRAM ARG...
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

// The system's programs and libraries, as qemu-user and a binfmt
// interpreter need them; a folder that a system lacks is skipped.
const SYSTEM = ['/usr', '/bin', '/sbin', '/lib', '/lib32', '/lib64', '/libx32', '/etc/ld.so.cache', '/etc/ld.so.conf',
  '/etc/ld.so.conf.d'];
const SCRATCH_BYTES = 256 * 1024 * 1024;

function onPath(name) {
  if (name.includes('/')) return fs.existsSync(name) ? path.resolve(name) : null;
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir || '.', name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      if (fs.statSync(file).isFile()) return file;
    } catch {
      // not here
    }
  }
  return null;
}

// bwrap's arguments for `command` run in `cwd`: `read` paths are seen
// read-only, `write` folders writable, each at its own place.  A path that
// does not exist is left out (a DLL not built yet).
function bwrapArguments(command, { read = [], write = [], cwd = process.cwd() }) {
  const args = ['--die-with-parent', '--new-session', '--unshare-all', '--cap-drop', 'ALL'];
  for (const dir of SYSTEM) args.push('--ro-bind-try', dir, dir);
  args.push('--proc', '/proc', '--dev', '/dev', '--size', String(SCRATCH_BYTES), '--tmpfs', '/tmp', '--dir', cwd);
  // The program itself when it lives outside the system's folders (an
  // emulator of its own, qdsim run directly).
  const program = onPath(command[0]);
  const binds = read.concat(program ? [program] : []).map((p) => ['--ro-bind-try', path.resolve(p)])
    .concat(write.map((p) => ['--bind', path.resolve(p)]));
  // A folder before what lies in it, so that a bind inside another stays seen.
  binds.sort((a, b) => a[1].split('/').length - b[1].split('/').length);
  for (const [how, p] of binds) args.push(how, p, p);
  args.push('--chdir', cwd, '--', ...command);
  return args;
}

// Whether bwrap can make a sandbox here: null when it can, else why not
// (no bwrap, or no user namespaces, as in many containers).
function sandboxProblem() {
  if (process.platform !== 'linux') return `bubblewrap makes sandboxes on Linux only, and this is ${process.platform}`;
  const bwrap = onPath('bwrap');
  if (!bwrap) return 'no bwrap found (Debian: apt-get install bubblewrap)';
  const r = spawnSync(bwrap, bwrapArguments(['true'], {}), { encoding: 'utf8', timeout: 20000 });
  if (r.status === 0) return null;
  const said = (r.stderr || '').trim().replace(/^bwrap: /, '') || (r.error ? r.error.message : `status ${r.status}`);
  return `bwrap cannot make a sandbox here: ${said}`;
}

function main(argv) {
  const read = [];
  const write = [];
  let i = 0;
  for (; i < argv.length && argv[i] !== '--'; i++) {
    if ((argv[i] === '--read' || argv[i] === '--write') && i + 1 < argv.length) (argv[i] === '--read' ? read : write).push(argv[++i]);
    else {
      process.stderr.write('usage: node tools/preview/sandbox.js [--read PATH]... [--write PATH]... -- PROGRAM ARG...\n');
      process.exit(2);
    }
  }
  const command = argv.slice(i + 1);
  const problem = command.length ? sandboxProblem() : 'no PROGRAM';
  if (problem) {
    process.stderr.write(`sandbox: ${problem}\n`);
    process.exit(125);
  }
  const r = spawnSync(onPath('bwrap'), bwrapArguments(command, { read, write }), { stdio: 'inherit' });
  process.exit(r.status === null ? 128 + (require('os').constants.signals[r.signal] || 0) : r.status);
}

if (require.main === module) main(process.argv.slice(2));

module.exports = { bwrapArguments, sandboxProblem, onPath };
