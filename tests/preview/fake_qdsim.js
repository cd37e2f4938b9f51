'use strict';
// A stand-in for `qdsim --interactive` in the Session's unit tests: one step
// record a script line, answering the line's number and text as qdsim does.
// A `load` of a file that holds "broken" fails as a DLL Windows would not
// load; `type crash` ends the run as a crash does.
const fs = require('fs');
const readline = require('readline');

let number = 0;
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  number++;
  const load = /^load (.*)$/.exec(line);
  if (load && fs.readFileSync(load[1], 'utf8').includes('broken')) {
    process.stderr.write(`-:${number}: ${load[1]}: not a 32-bit PE image\n`);
    process.exit(1);
  }
  if (line === 'type crash') {
    process.stderr.write(`-:${number}: crashed with signal 11\n`);
    process.exit(3);
  }
  process.stdout.write(JSON.stringify({ step: number, line, transcript: [`> ${line}`], modal: 'list',
    keys: ['Enter', 'Escape'] }) + '\n');
});
