'use strict';
// One run of `qdsim --interactive`: script lines go in through its standard
// input; each comes back as one record, a line of JSON on its standard
// output (see qdsim's README).  Its standard error holds qdsim's own message
// when it ends early; what the provider prints arrives inside the records.
const { spawn } = require('child_process');

class QdsimRun {
  // command: the program and its arguments (an emulator first where needed).
  constructor(command, cwd) {
    this.closed = false;
    this.stderr = '';
    this.startError = null; // why the program could not be started at all
    this.protocolError = null;
    this.pending = []; // {line, resolve, reject} in the order sent
    this.partial = '';
    this.status = null; // {code, signal} once ended
    this.child = spawn(command[0], command.slice(1), { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stdout.setEncoding('utf8');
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
      this.pending.push({ line, resolve, reject });
      this.child.stdin.write(line + '\n', 'utf8');
    });
  }

  read(chunk) {
    const lines = (this.partial + chunk).split('\n');
    this.partial = lines.pop();
    for (const line of lines) {
      let record;
      try {
        record = JSON.parse(line);
        if (record === null || typeof record !== 'object' || !Array.isArray(record.transcript)) throw new Error('not a step');
      } catch {
        // Only qdsim writes here; anything else means the run cannot be trusted.
        this.protocolError = `qdsim sent something that is not a step record: ${JSON.stringify(line.slice(0, 80))}`;
        this.kill();
        return;
      }
      const done = this.pending.shift();
      if (done) done.resolve(record);
    }
  }

  // Resolves once the process has ended and been waited for.
  kill() {
    if (!this.closed) this.child.kill('SIGKILL');
    return this.ended;
  }
}

module.exports = { QdsimRun };
