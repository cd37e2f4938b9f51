'use strict';
// The preview's session: the author's inputs so far, played one at a time
// against a qdsim run, each followed by a frame; a rebuilt provider DLL
// restarts qdsim and replays them, and a build that fails keeps the last
// good run.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { QdsimRun } = require('./qdsim_run');
const { View } = require('./view');

const KEYS = ['Enter', 'Escape', 'Left', 'Right', 'Up', 'Down'];
const POLL_MS = 250;

// Checks what the page asks for and turns it into script lines.  Each action
// is an array: ['mouse', X, Y], ['press'], ['release'], ['key', NAME],
// ['select', N] or ['type', TEXT].  Throws an Error that says what is wrong.
function inputLines(actions) {
  if (!Array.isArray(actions) || actions.length < 1 || actions.length > 8)
    throw new Error('"actions" must be a list of 1 to 8 actions');
  const integer = (v, low, high, what) => {
    if (!Number.isInteger(v) || v < low || v > high) throw new Error(`${what} must be an integer from ${low} to ${high}`);
    return v;
  };
  return actions.map((a) => {
    if (!Array.isArray(a) || typeof a[0] !== 'string') throw new Error('an action is a list such as ["key", "Enter"]');
    const [name, ...args] = a;
    const count = { mouse: 2, press: 0, release: 0, key: 1, select: 1, type: 1 }[name];
    if (count === undefined) throw new Error(`unknown action "${name}": mouse, press, release, key, select or type`);
    if (args.length !== count) throw new Error(`"${name}" takes ${count} argument${count === 1 ? '' : 's'}`);
    switch (name) {
      case 'mouse':
        return `mouse ${integer(args[0], -4096, 4096, 'x')} ${integer(args[1], -4096, 4096, 'y')}`;
      case 'key':
        if (!KEYS.includes(args[0])) throw new Error(`key must be one of ${KEYS.join(', ')}`);
        return `key ${args[0]}`;
      case 'select':
        return `select ${integer(args[0], 0, 15, 'the selection')}`;
      case 'type': {
        const text = args[0];
        // The game's text box holds code page 1252 bytes; these characters
        // are the same bytes in Latin-1.
        if (typeof text !== 'string' || text.length > 255 || !/^[\x20-\x7e\xa0-\xff]*$/.test(text))
          throw new Error('the text must be at most 255 printable characters of code page 1252');
        return `type "${text.replace(/[\\"]/g, '\\$&')}"`;
      }
      default:
        return name;
    }
  });
}

class Session {
  // options: qdsim (the command line that starts `qdsim --interactive`),
  // dlls ([{file, given, name, exports}]: the file watched, the path as
  // given, the name qdsim knows it by, its registration exports), cwd (where
  // qdsim runs), gameDir (the folder that stands for the game's directory),
  // onChange (called after every change).
  constructor(options) {
    this.options = options;
    // Each run gets its own copy of the game's directory as it was when the
    // preview started: a replay must find the files the first run found, not
    // what the session's own `set`s wrote there since.
    this.scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvel-preview-'));
    this.startFiles = path.join(this.scratch, 'start');
    if (fs.existsSync(options.gameDir)) fs.cpSync(options.gameDir, this.startFiles, { recursive: true });
    this.runs = 0;
    this.inputs = []; // the groups of lines played so far, each then a frame
    this.queue = []; // groups not yet played
    this.run = null;
    this.view = new View();
    this.error = null; // {message, detail}
    this.builds = 0; // runs started with a new build
    this.loadedAt = null;
    this.wanted = null; // the files' signature a restart is wanted for
    this.working = false;
    this.stopped = false;
    this.seen = this.signature();
    this.loaded = null;
  }

  start() {
    this.wanted = this.seen;
    this.work();
    this.timer = setInterval(() => this.poll(), POLL_MS);
  }

  // Resolves once no qdsim of the session runs any more.
  async stop() {
    this.stopped = true;
    clearInterval(this.timer);
    await Promise.all([this.run, this.replaying].filter((r) => r).map((r) => r.kill()));
    fs.rmSync(this.scratch, { recursive: true, force: true });
  }

  newRun() {
    const dir = path.join(this.scratch, `run-${++this.runs}`);
    if (fs.existsSync(this.startFiles)) fs.cpSync(this.startFiles, dir, { recursive: true });
    const run = new QdsimRun([...this.options.qdsim, '--game-dir', dir], this.options.cwd);
    run.ended.then(() => fs.rmSync(dir, { recursive: true, force: true }));
    return run;
  }

  // The setup lines: every DLL loaded, then each registration export called,
  // as the game's loader loads every patch before their start-up runs.
  setupLines() {
    const lines = this.options.dlls.map((d) => `load ${d.given}`);
    for (const d of this.options.dlls) for (const e of d.exports) lines.push(`call ${d.name} ${e}`);
    return lines.concat(['apply', 'options']);
  }

  script() {
    return this.setupLines().concat(...this.inputs.map((g) => g.concat('frame')));
  }

  // A group of lines from the page.  Pointer moves come faster than qdsim
  // plays them: a move waiting behind another move replaces it.
  add(lines) {
    const last = this.queue[this.queue.length - 1];
    const move = (g) => g.length === 1 && g[0].startsWith('mouse ');
    if (last && move(last) && move(lines)) this.queue[this.queue.length - 1] = lines;
    else this.queue.push(lines);
    this.work();
  }

  running() {
    return this.run !== null;
  }

  // The DLL files' modification times and sizes: a rebuild changes them.
  signature() {
    return this.options.dlls.map((d) => {
      try {
        const st = fs.statSync(d.file);
        return `${st.mtimeMs}:${st.size}`;
      } catch {
        return 'missing';
      }
    }).join(' ');
  }

  // A changed signature is acted on once it has held for a whole poll, so
  // that a file still being written is not loaded half way.
  poll() {
    const now = this.signature();
    if (now !== this.seen) {
      this.seen = now;
      return;
    }
    if (now !== this.loaded && now !== this.wanted) {
      this.wanted = now;
      this.work();
    }
  }

  async work() {
    if (this.working) return;
    this.working = true;
    try {
      while (!this.stopped && (this.wanted !== null || this.queue.length)) {
        if (this.wanted !== null) {
          const signature = this.wanted;
          this.wanted = null;
          await this.restart(signature, null);
        } else {
          await this.play(this.queue.shift());
        }
      }
    } finally {
      this.working = false;
      this.changed(); // the page stops saying it is working
    }
  }

  // A new qdsim with the files as they are now, replaying the inputs so far;
  // it replaces the current run only when all of that went through.
  async restart(signature, lost) {
    this.loaded = signature; // a failure is not tried again until the files change
    const run = this.newRun();
    const view = new View();
    this.replaying = run;
    this.changed();
    let failure = null;
    try {
      for (const line of this.script()) view.take(await run.play(line));
    } catch (error) {
      failure = error.message;
    }
    this.replaying = null;
    if (this.stopped) {
      run.kill();
      return;
    }
    if (failure !== null) {
      run.kill();
      this.error = {
        message: failure,
        detail: this.run ? 'This build did not load or replay; the last good build still runs.'
          : 'No build runs: fix the provider and rebuild it, and the preview starts it.',
      };
    } else {
      if (this.run) this.run.kill();
      this.run = run;
      this.view = view;
      this.builds++;
      this.loadedAt = new Date().toISOString();
      this.error = lost;
    }
    this.changed();
  }

  async play(group) {
    if (!this.run) return; // no build runs: nothing to play against
    try {
      for (const line of group.concat('frame')) this.view.take(await this.run.play(line));
      this.inputs.push(group);
      this.changed();
    } catch (error) {
      // qdsim ended inside the input (the provider crashed): that input is
      // dropped and the ones before it replayed on a new run.
      this.run.kill();
      this.run = null;
      await this.restart(this.loaded, {
        message: error.message,
        detail: `qdsim ended while playing ${group.join(', ')}; the preview went back to the inputs before it.`,
      });
    }
  }

  changed() {
    if (this.options.onChange) this.options.onChange();
  }

  state() {
    return {
      ...this.view.state(),
      running: this.running(),
      busy: this.working,
      replaying: !!this.replaying,
      builds: this.builds,
      loadedAt: this.loadedAt,
      inputs: this.inputs.length,
      error: this.error,
      files: this.options.dlls.map((d) => path.basename(d.file)),
    };
  }
}

module.exports = { Session, inputLines, KEYS };
