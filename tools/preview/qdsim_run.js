'use strict';
// One run of `qdsim --interactive`: script lines go in through its standard
// input; each comes back as a step, the transcript lines it caused and the
// picture of the frame it drew (null when it drew none).
const { spawn } = require('child_process');

class QdsimRun {
  // command: the program and its arguments (an emulator first where needed).
  constructor(command, cwd) {
    this.closed = false;
    this.stderr = '';
    this.pending = []; // {line, resolve, reject} in the order sent
    this.step = null; // the step being read: {events, svg}
    this.partial = '';
    this.child = spawn(command[0], command.slice(1), { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stdout.setEncoding('utf8');
    this.child.stderr.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => this.read(chunk));
    this.child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-8192);
    });
    // Writing to a qdsim that has just ended: its end is reported by 'close'.
    this.child.stdin.on('error', () => {});
    this.child.on('error', (error) => {
      this.stderr += `cannot start ${command[0]}: ${error.message}\n`;
    });
    this.ended = new Promise((resolve) => this.child.on('close', resolve));
    this.child.on('close', (code, signal) => {
      this.closed = true;
      const said = this.said();
      const why = said || (signal ? `qdsim ended with signal ${signal}` : `qdsim ended with status ${code}`);
      for (const p of this.pending.splice(0)) p.reject(new Error(why));
    });
  }

  // qdsim's messages without the "-:LINE: " it puts before them: the script
  // is the page's inputs, not a file the author could open at that line.
  said() {
    return this.stderr.trim().replace(/^-:\d+: /gm, '');
  }

  // Plays one script line (a string of code page 1252 characters); resolves
  // with {line, events, svg}, rejects with qdsim's message when it ended.
  play(line) {
    return new Promise((resolve, reject) => {
      if (this.closed) {
        reject(new Error(this.said() || 'qdsim has ended'));
        return;
      }
      this.pending.push({ line, resolve, reject });
      this.child.stdin.write(Buffer.from(line + '\n', 'latin1'));
    });
  }

  read(chunk) {
    const lines = (this.partial + chunk).split('\n');
    this.partial = lines.pop();
    for (const line of lines) {
      if (!this.step) this.step = { events: [], svg: null };
      if (line.startsWith('@@end')) {
        const done = this.pending.shift();
        const step = this.step;
        this.step = null;
        if (done) done.resolve({ line: done.line, events: step.events, svg: step.svg });
      } else if (line === '@@frame') {
        this.step.svg = '';
      } else if (this.step.svg !== null) {
        this.step.svg += line + '\n';
      } else {
        this.step.events.push(line);
      }
    }
  }

  // Resolves once the process has ended and been waited for.
  kill() {
    if (!this.closed) this.child.kill('SIGKILL');
    return this.ended;
  }
}

module.exports = { QdsimRun };
