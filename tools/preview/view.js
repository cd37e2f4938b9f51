'use strict';
// What the page shows of one run, read from qdsim's transcript as its steps
// come: the last frame, which of the game's modals is open, the options
// page's tarvel entry, the values the menu last read and the last steps.

const KEPT_STEPS = 40;
const QUOTED = '"(?:[^"\\\\]|\\\\.)*"';
const MODAL_LIST = /^\s*modal list /;
const MODAL_TEXT = new RegExp(`^\\s*modal text (${QUOTED}) \\[.*\\] buffer (${QUOTED}) limit (\\d+)$`);
const GET = new RegExp(`^\\s*get (\\S+) (-?\\d+) -> choice (-?\\d+) text (${QUOTED}) note (null|${QUOTED})$`);
const ITEM = new RegExp(`^\\s*item \\d+: label (${QUOTED}) key `);
// A frame's draw calls are in its picture; the transcript beside it keeps
// everything else.
const DRAW_CALL = /^\s+(rect|text|frame-border)( |$)/;

// A text as the transcript quotes it: \" \\ and \xNN for other bytes, which
// are code page 1252 (shown here as the Latin-1 character of the byte).
function unquote(quoted) {
  if (quoted === 'null') return null;
  return quoted.slice(1, -1).replace(/\\(x[0-9a-fA-F]{2}|.)/g, (_, e) =>
    e.length === 3 ? String.fromCharCode(parseInt(e.slice(1), 16)) : e);
}

class View {
  constructor() {
    this.svg = null;
    this.modal = 'none'; // 'list', 'text' or 'none'
    this.textBox = null; // the text-entry modal: {heading, buffer, limit}
    this.entry = null; // the options page's appended item's label
    this.values = new Map();
    this.steps = [];
  }

  take(step) {
    const events = [];
    for (const line of step.events) {
      if (line === `> ${step.line}` || line === step.line) continue;
      this.read(line);
      if (!DRAW_CALL.test(line)) events.push(line);
    }
    if (step.svg) this.svg = step.svg;
    this.steps.push({ line: step.line, events });
    if (this.steps.length > KEPT_STEPS) this.steps.shift();
  }

  read(line) {
    let m;
    if (MODAL_LIST.test(line)) {
      this.modal = 'list';
      this.textBox = null;
    } else if ((m = MODAL_TEXT.exec(line))) {
      this.modal = 'text';
      this.textBox = { heading: unquote(m[1]), buffer: unquote(m[2]), limit: Number(m[3]) };
    } else if (/^\s*(modal closed|no modal open)$/.test(line)) {
      this.modal = 'none';
      this.textBox = null;
      this.svg = null;
    } else if ((m = GET.exec(line))) {
      this.values.set(`${m[1]} ${m[2]}`, {
        page: m[1], field: Number(m[2]), choice: Number(m[3]), text: unquote(m[4]), note: unquote(m[5]),
      });
    } else if ((m = ITEM.exec(line))) {
      this.entry = unquote(m[1]);
    } else if (/^\s*no item appended$/.test(line)) {
      this.entry = null;
    }
  }

  state() {
    const values = [...this.values.values()].sort((a, b) =>
      a.page < b.page ? -1 : a.page > b.page ? 1 : a.field - b.field);
    return {
      svg: this.svg, modal: this.modal, textBox: this.textBox, entry: this.entry,
      values, steps: this.steps,
    };
  }
}

module.exports = { View, unquote };
