'use strict';
// One run of `qdsim --interactive`: script lines go in through its standard
// input; each comes back as one record, a line of JSON on its standard
// output (see qdsim's README).  Its standard error holds qdsim's own message
// when it ends early; what the provider prints arrives inside the records.
//
// The provider's code runs inside qdsim and may write to this channel with
// system calls of its own: a record must answer the line it follows, by its
// number and text, and be at most MAX_RECORD bytes, or the run is ended.
const { spawn } = require('child_process');

// qdsim caps each part of a record; a line this long did not come from it.
const MAX_RECORD = 16 * 1024 * 1024;

class QdsimRun {
  // command: the program and its arguments (an emulator first where needed);
  // deadline: how long a line may go unanswered before the run is ended, in
  // seconds (0 for ever), beside qdsim's own time limit, which DLL code can
  // defeat by blocking its signal.
  constructor(command, cwd, deadline = 0) {
    this.closed = false;
    this.stderr = '';
    this.startError = null; // why the program could not be started at all
    this.protocolError = null;
    this.pending = []; // {line, resolve, reject} in the order sent
    this.parts = []; // the chunks of the line being read, none with a line end
    this.partSize = 0;
    this.steps = 0; // lines sent
    this.deadline = deadline;
    this.timer = null;
    this.status = null; // {code, signal} once ended
    this.child = spawn(command[0], command.slice(1), { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => this.read(chunk));
    this.child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-8192);
    });
    // Writing to a qdsim that has just ended: its end is reported by 'close'.
    this.child.stdin.on('error', () => {});
    this.ended = new Promise((resolve) => {
      const finish = (code, signal) => {
        if (this.closed) return;
        this.closed = true;
        clearTimeout(this.timer);
        this.status = { code, signal };
        const why = this.why();
        for (const p of this.pending.splice(0)) p.reject(new Error(why));
        resolve(this.status);
      };
      this.child.on('close', finish);
      // A program that never started may not report 'close'.
      this.child.on('error', (error) => {
        if (this.child.pid !== undefined) return;
        this.startError = `cannot start ${command[0]}: ${error.code === 'ENOENT' ? 'no such program' : error.message}`;
        finish(null, null);
      });
    });
  }

  // Why the run ended: qdsim's own message (without the "-:LINE: " it puts
  // before it: the script is the page's inputs, not a file the author could
  // open at that line), else how the process ended.
  why() {
    if (this.startError) return this.startError;
    if (this.protocolError) return this.protocolError;
    const said = this.stderr.trim().replace(/^-:\d+: /gm, '');
    if (said) return said;
    if (!this.status) return 'qdsim has ended';
    return this.status.signal ? `qdsim ended with signal ${this.status.signal}` : `qdsim ended with status ${this.status.code}`;
  }

  // Plays one script line; resolves with its record, rejects with the
  // reason when qdsim ended.
  play(line) {
    return new Promise((resolve, reject) => {
      if (this.closed) {
        reject(new Error(this.why()));
        return;
      }
      this.pending.push({ line, step: ++this.steps, resolve, reject });
      this.child.stdin.write(line + '\n', 'utf8');
      if (this.pending.length === 1) this.watch();
    });
  }

  // The deadline of the line at the head of the queue.
  watch() {
    clearTimeout(this.timer);
    if (!this.deadline || !this.pending.length) return;
    const { line } = this.pending[0];
    this.timer = setTimeout(() => this.fail(`no answer to "${line}" within ${this.deadline} seconds: qdsim's own ` +
      'time limit did not end the call (code that blocks its signal can stop it), so the preview ended the run'),
    this.deadline * 1000);
  }

  fail(why) {
    if (this.protocolError === null) this.protocolError = why;
    this.kill();
  }

  // Each chunk is searched once for line ends, so that a long record costs
  // the time of its length, not of its length squared.
  read(chunk) {
    let from = 0;
    for (let end; !this.closed && this.protocolError === null && (end = chunk.indexOf(10, from)) !== -1; from = end + 1) {
      this.parts.push(chunk.subarray(from, end));
      const line = Buffer.concat(this.parts, this.partSize + end - from).toString('utf8');
      this.parts = [];
      this.partSize = 0;
      this.take(line);
    }
    if (from < chunk.length && this.protocolError === null) {
      this.parts.push(chunk.subarray(from));
      this.partSize += chunk.length - from;
      if (this.partSize > MAX_RECORD) this.fail(`qdsim sent a line of more than ${MAX_RECORD} bytes, not a step record`);
    }
  }

  take(line) {
    let record;
    const expected = this.pending[0];
    try {
      record = JSON.parse(line);
      if (record === null || typeof record !== 'object' || !Array.isArray(record.transcript)) throw new Error('not a step');
    } catch {
      // Anything but a record means the run cannot be trusted.
      return this.fail(`qdsim sent something that is not a step record: ${JSON.stringify(line.slice(0, 80))}`);
    }
    if (!expected || record.step !== expected.step || record.line !== expected.line)
      return this.fail(`qdsim sent a record that answers no line it was given (step ${JSON.stringify(record.step)}, ` +
        `${JSON.stringify(String(record.line).slice(0, 80))}): written by the DLL's own code, not by qdsim`);
    this.pending.shift();
    this.watch();
    expected.resolve(record);
  }

  // Resolves once the process has ended and been waited for.
  kill() {
    clearTimeout(this.timer);
    if (!this.closed) this.child.kill('SIGKILL');
    return this.ended;
  }
}

module.exports = { QdsimRun };
