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

const POLL_MS = 250;
const SLOW_MS = 150;

// The text as the quoted argument of a script's `type` line, in UTF-8 as
// qdsim takes it (qdsim says which character the game's code page lacks).
// Throws an Error naming a control character, which no script line holds,
// or a lone surrogate, which UTF-8 cannot carry.
function typedArgument(text) {
  // A lone surrogate (Node 18 has no String.prototype.isWellFormed).
  if (/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(text))
    throw new Error('the text holds a lone surrogate, not a character');
  const control = /[\u0000-\u001f\u007f]/.exec(text);
  if (control) {
    const code = control[0].codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
    throw new Error(`the game's text box takes printable characters, not U+${code}`);
  }
  return `"${text.replace(/["\\]/g, '\\$&')}"`;
}

// Checks what the page asks for and turns it into script lines.  Each action
// is an array: ['mouse', X, Y], ['press'], ['release'], ['key', NAME],
// ['select', N] or ['type', TEXT]; keys are the key names qdsim's records
// give (none before the first).  Throws an Error that says what is wrong.
function inputLines(actions, keys) {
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
        // Before qdsim's first record names its keys, qdsim's own warning
        // says what an unknown one is.
        if (typeof args[0] !== 'string' || !/^\w{1,16}$/.test(args[0]) || (keys.length && !keys.includes(args[0])))
          throw new Error(keys.length ? `key must be one of ${keys.join(', ')}` : 'a key is a name such as Enter');
        return `key ${args[0]}`;
      case 'select':
        return `select ${integer(args[0], 0, 15, 'the selection')}`;
      case 'type':
        if (typeof args[0] !== 'string' || [...args[0]].length > 255) throw new Error('the text must be at most 255 characters');
        return `type ${typedArgument(args[0])}`;
      default:
        return name;
    }
  });
}

class Session {
  // options: qdsim (the command line that starts `qdsim --interactive`),
  // wrap (null, or a function from a run's command line and write folder to
  // the command that runs it in a sandbox), deadline (seconds a line may go
  // unanswered, 0 for no end),
  // dlls ([{file, given, name, exports}]: the file watched, the path as
  // given, the name qdsim knows it by, its registration exports), cwd (where
  // qdsim runs), gameDir (the folder that stands for the game's directory),
  // onChange (called after every change).
  constructor(options) {
    this.options = options;
    // Each run reads the game's directory as it is and writes into a folder
    // of its own (qdsim's --write-dir): a replay finds the author's files,
    // not what the session's own `set`s wrote, and the folder is never
    // changed or copied.
    this.scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvel-preview-'));
    // However Node ends (but SIGKILL), the copies go with it.
    this.removeScratch = () => fs.rmSync(this.scratch, { recursive: true, force: true });
    process.on('exit', this.removeScratch);
    this.runs = 0;
    this.inputs = []; // the groups of lines played so far, each then a frame
    this.queue = []; // groups not yet played
    this.run = null;
    this.replaying = null; // the run replaying the inputs on a new build, while it does
    this.timer = null; // the watch for rebuilds, once started
    this.view = new View();
    this.error = null; // {message, detail}
    this.builds = 0; // runs started with a new build
    this.recovered = null; // when the run is a replay after its run ended, that end: {at, why}
    this.playing = null; // the run an input is being played on
    this.dropped = null; // an input a rebuild ended: said when the new build runs
    this.playingLines = null;
    this.loadedAt = null;
    this.wanted = null; // the files' signature a restart is wanted for
    this.working = false;
    this.stopped = false;
    this.seen = this.signature();
    this.loaded = null;
    this.knownKeys = []; // the key names of the first record qdsim sent
    // Resolves once qdsim named its keys, or its first run ended without.
    this.keysKnown = new Promise((resolve) => {
      this.keysHeard = resolve;
    });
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
    this.removeScratch();
    process.removeListener('exit', this.removeScratch);
  }

  newRun() {
    const dir = path.join(this.scratch, `run-${++this.runs}`);
    fs.mkdirSync(dir); // a sandbox lets the run write there only
    const command = [...this.options.qdsim, '--game-dir', this.options.gameDir, '--write-dir', dir];
    const run = new QdsimRun(this.options.wrap ? this.options.wrap(command, dir) : command, this.options.cwd,
      this.options.deadline || 0);
    run.ended.then(() => {
      fs.rmSync(dir, { recursive: true, force: true });
      // Ended while waiting for an input (killed from outside): said now,
      // not when the next input finds it gone, and the inputs replayed.
      if (run === this.run && this.playing !== run && !this.stopped) {
        this.run = null;
        const why = run.status.signal && !run.stderr.trim()
          ? `qdsim was ended from outside (signal ${run.status.signal}) while it waited for an input`
          : `qdsim ended while it waited for an input: ${run.why()}`;
        this.lost(run, why, 'The preview started it again.');
        this.wanted = this.loaded;
        this.work();
      }
    });
    return run;
  }

  // The error box for a run that ended, and the status after the replay.
  lost(run, message, detail) {
    this.error = { message, detail, kind: 'lost' };
    this.recovered = { at: new Date().toISOString(), why: message };
    this.changed();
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

  // The key names qdsim gave, none before its first record.
  keys() {
    return this.knownKeys;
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
      // A run stuck in an input, or a replay of the build this one
      // replaces, ends now rather than when its time limit comes.
      if (this.playing) this.playing.kill();
      if (this.replaying) this.replaying.kill();
      this.work();
    }
  }

  async work() {
    if (this.working) return;
    this.working = true;
    try {
      await this.steps();
    } catch (error) {
      // A fault of the preview's own, said rather than ending the server.
      process.stderr.write(`preview: ${error.stack}\n`);
      this.error = { kind: 'lost', message: `the preview failed: ${error.message}`, detail: 'It goes on running.' };
    } finally {
      this.working = false;
      this.changed(); // the page stops saying it is working
    }
  }

  async steps() {
    while (!this.stopped && (this.wanted !== null || this.queue.length)) {
      if (this.wanted !== null) {
        const signature = this.wanted;
        this.wanted = null;
        await this.restart(signature);
      } else {
        await this.play(this.queue.shift());
      }
    }
  }

  // A new qdsim with the files as they are now, replaying the inputs so far;
  // it replaces the current run only when all of that went through.
  async restart(signature) {
    const rebuilt = signature !== this.loaded || !this.run && !this.recovered;
    this.loaded = signature; // a failure is not tried again until the files change
    const run = this.newRun();
    const view = new View();
    this.replaying = run;
    this.changed();
    let failure = null;
    try {
      for (const line of this.script()) {
        view.take(await run.play(line));
        if (!this.knownKeys.length) this.knownKeys = view.keys;
        this.keysHeard();
      }
    } catch (error) {
      failure = error.message;
    }
    this.keysHeard();
    this.replaying = null;
    if (this.stopped || (failure !== null && this.wanted !== null)) {
      // Stopped, or superseded by a newer build: its failure is no news.
      run.kill();
      return;
    }
    if (failure !== null) {
      run.kill();
      this.error = {
        kind: 'build',
        message: failure,
        detail: run.startError ? 'The preview cannot run qdsim: install the emulator (Debian: apt-get install ' +
            'qemu-user), or name the one to use with --emulator.'
          // qdsim's own start failed, before any DLL of the author's.
          : /^qdsim: /.test(failure) ? "qdsim could not start: check the preview's --vrx, --exe and --qdsim."
          : this.run ? 'This build did not load or replay; the last good build still runs.'
            : 'No build runs: fix the provider and rebuild it, and the preview starts it.',
      };
    } else {
      if (this.run) this.run.kill();
      this.run = run;
      this.view = view;
      if (rebuilt) {
        this.builds++;
        this.loadedAt = new Date().toISOString();
        // A new build: what went wrong with the runs before it is gone with them.
        this.recovered = null;
        this.error = this.dropped;
        this.dropped = null;
      }
    }
    this.changed();
  }

  async play(group) {
    if (!this.run) return; // no build runs: nothing to play against
    const run = this.run;
    this.playing = run;
    this.playingLines = group.join(', ');
    // An input that takes long is said on the page while it plays; a quick
    // one only when it is done, which saves a message per input.
    const slow = setTimeout(() => this.changed(), SLOW_MS);
    try {
      // Shown once the whole input went through: a run ended half way (a
      // record forged by the DLL's own code among the causes) shows nothing.
      const records = [];
      for (const line of group.concat('frame')) records.push(await run.play(line));
      for (const record of records) this.view.take(record);
      this.inputs.push(group);
      this.changed();
    } catch (error) {
      // qdsim ended inside the input (the provider crashed or hung, or a
      // rebuild ended it): that input is dropped and the ones before it are
      // replayed, on the new build when there is one.
      run.kill();
      this.run = null;
      const detail = `qdsim ended while playing ${group.join(', ')}; the preview went back to the inputs before it.`;
      if (this.wanted !== null) {
        // Said once the new build runs, since it replaces the message of
        // the build before it.
        this.dropped = { kind: 'lost', message: `the input was still running when the DLL changed: ${error.message}`, detail };
      } else {
        this.lost(run, error.message, detail);
        await this.restart(this.loaded);
      }
    } finally {
      clearTimeout(slow);
      this.playing = null;
      this.playingLines = null;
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
      playing: this.playingLines || null, // the input being played, while it is
      replaying: !!this.replaying,
      builds: this.builds,
      loadedAt: this.loadedAt,
      recovered: this.recovered,
      inputs: this.inputs.length,
      error: this.error,
      files: this.options.dlls.map((d) => path.basename(d.file)),
    };
  }
}

module.exports = { Session, inputLines };
