'use strict';
// What the page shows of one run, from qdsim's step records as they come:
// the last frame, which of the game's modals is open, the options page's
// appended entry, the values the menu last read and the last steps.  Every
// fact is a field of a record; the transcript lines are only shown.

const KEPT_STEPS = 40;
// And at most this many bytes of their lines: every change sends the state
// whole to every page, so a flood of one step must not stay in forty.
const KEPT_BYTES = 1024 * 1024;

class View {
  constructor() {
    this.svg = null;
    this.modal = 'none'; // 'list', 'text' or 'none'
    this.textBox = null; // the text-entry modal: {heading, buffer, limit}
    this.entry = null; // the options page's appended item's label
    this.rows = []; // the open list's rows at the game's coordinates: [x, y, width, height]
    this.pointer = [0, 0]; // the game's pointer
    this.keys = []; // the key names qdsim takes
    this.values = new Map();
    this.steps = [];
    this.stepBytes = 0;
  }

  take(record) {
    this.modal = ['list', 'text'].includes(record.modal) ? record.modal : 'none';
    this.textBox = this.modal === 'text' && record.textBox ? record.textBox : null;
    if (record.entry !== undefined) this.entry = record.entry;
    this.rows = this.modal === 'list' && Array.isArray(record.rows) ? record.rows : [];
    if (Array.isArray(record.pointer)) this.pointer = record.pointer;
    if (Array.isArray(record.keys)) this.keys = record.keys.filter((k) => typeof k === 'string');
    if (this.modal === 'none') this.svg = null;
    else if (typeof record.svg === 'string') this.svg = record.svg;
    for (const v of Array.isArray(record.values) ? record.values : [])
      if (v && typeof v === 'object') this.values.set(JSON.stringify([v.page, v.field]), v);
    const text = (line) => (typeof line === 'string' ? line : '');
    // What qdsim's caps left out of the record is said after its lines.
    const cut = (Array.isArray(record.cut) ? record.cut : []).map((c) => `[not sent: ${text(c)}]`);
    const kinds = Array.isArray(record.kinds) ? record.kinds : [];
    const step = {
      line: text(record.line),
      // A frame's draw calls are in its picture; the transcript beside it
      // keeps everything else.
      events: record.transcript.map(text).filter((line, i) => kinds[i] !== 'draw').concat(cut),
      output: text(record.output),
    };
    step.bytes = step.line.length + step.output.length + step.events.reduce((n, e) => n + e.length + 8, 0);
    this.steps.push(step);
    this.stepBytes += step.bytes;
    while (this.steps.length > 1 && (this.steps.length > KEPT_STEPS || this.stepBytes > KEPT_BYTES))
      this.stepBytes -= this.steps.shift().bytes;
  }

  state() {
    const values = [...this.values.values()].sort((a, b) =>
      a.page < b.page ? -1 : a.page > b.page ? 1 : a.field - b.field);
    return {
      svg: this.svg, modal: this.modal, textBox: this.textBox, entry: this.entry,
      rows: this.rows, pointer: this.pointer, keys: this.keys,
      values, steps: this.steps.map(({ line, events, output }) => ({ line, events, output })),
    };
  }
}

module.exports = { View };
