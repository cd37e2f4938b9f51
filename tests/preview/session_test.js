'use strict';
// The preview's Session against a stand-in qdsim (fake_qdsim.js): inputs
// played and replayed, a crash that drops its input, a rebuild, and a build
// that does not load while the last good one runs on.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Session, inputLines } = require('../../tools/preview/session');

test('inputLines turns the page\'s actions into script lines, or says what is wrong', () => {
  const good = [
    [[['mouse', 10, 20]], ['mouse 10 20']],
    [[['press'], ['release']], ['press', 'release']],
    [[['key', 'Escape']], ['key Escape']],
    [[['select', 3]], ['select 3']],
    // UTF-8 as qdsim takes it; only the quote and the backslash escaped.
    [[['type', 'it\u2019s "\\x80" \u2192']], ['type "it\u2019s \\"\\\\x80\\" \u2192"']],
  ];
  const keys = ['Enter', 'Escape', 'Left', 'Right', 'Up', 'Down'];
  for (const [actions, lines] of good) assert.deepStrictEqual(inputLines(actions, keys), lines);
  const bad = [
    [[], /1 to 8 actions/],
    [[['key', 'Tab']], /key must be one of Enter, Escape/],
    [[['mouse', 1]], /"mouse" takes 2 arguments/],
    [[['mouse', 1.5, 2]], /x must be an integer/],
    [[['select', 16]], /the selection must be an integer from 0 to 15/],
    [[['jump']], /unknown action "jump"/],
    [[['type', 'x'.repeat(256)]], /at most 255 characters/],
    [[['type', 'a\nload x.dll']], /printable characters, not U\+000A/],
    [[['type', 'a \ud800']], /a lone surrogate/],
  ];
  for (const [actions, message] of bad) assert.throws(() => inputLines(actions, keys), message);
  // Before a run has sent a record, any name goes to qdsim, and only a name.
  assert.deepStrictEqual(inputLines([['key', 'Tab']], []), ['key Tab']);
  assert.throws(() => inputLines([['key', 'Enter\nload x.dll']], []), /a key is a name such as Enter/);
});

// A session over one provider file in a folder of its own.
function session(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'session-test-'));
  const file = path.join(dir, 'patch.dll');
  fs.writeFileSync(file, 'good');
  const s = new Session({
    qdsim: [process.execPath, path.join(__dirname, 'fake_qdsim.js')],
    dlls: [{ file, given: file, name: 'patch.dll', exports: ['Patch_Register'] }],
    cwd: dir,
    gameDir: dir,
  });
  t.after(async () => {
    await s.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return { s, file };
}

// Waits until the session is idle and `ready` holds of its state.
async function until(s, ready, what) {
  for (let waited = 0; waited < 10000; waited += 20) {
    const state = s.state();
    if (!state.busy && ready(state)) return state;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.fail(`the session never got to: ${what}; its state: ${JSON.stringify(s.state())}`);
}

// A rebuild as the watcher sees one: the file's size and time change.
function rebuild(file, content) {
  fs.writeFileSync(file, content);
  const later = new Date(Date.now() + 5000);
  fs.utimesSync(file, later, later);
}

test('a session plays its setup, then each input followed by a frame', async (t) => {
  const { s } = session(t);
  assert.deepStrictEqual([s.state().running, s.state().replaying, s.keys()], [false, false, []]);
  s.start();
  await s.keysKnown;
  assert.deepStrictEqual(s.keys(), ['Enter', 'Escape'], 'the keys of qdsim\'s first record');
  await until(s, (st) => st.running && st.builds === 1, 'the first build running');
  s.add(['key Enter']);
  const state = await until(s, (st) => st.inputs === 1, 'one input played');
  assert.deepStrictEqual(s.script(), ['load ' + s.options.dlls[0].file, 'call patch.dll Patch_Register', 'apply',
    'options', 'key Enter', 'frame']);
  assert.deepStrictEqual(state.steps.slice(-2).map((step) => step.events), [['> key Enter'], ['> frame']]);
  assert.strictEqual(state.error, null);
});

test('an input that crashes qdsim is dropped and the inputs before it are replayed', async (t) => {
  const { s } = session(t);
  s.start();
  await until(s, (st) => st.running, 'the first build running');
  s.add(['key Down']);
  s.add(['type crash']);
  const state = await until(s, (st) => st.error !== null && st.running, 'the crash said and the run replayed');
  assert.strictEqual(state.inputs, 1);
  assert.strictEqual(state.error.kind, 'lost');
  assert.match(state.error.message, /crashed with signal 11/);
  assert.match(state.error.detail, /while playing type crash/);
  assert.strictEqual(state.builds, 1); // a replay, not a new build
  assert.ok(state.recovered);
});

test('a rebuild restarts qdsim and replays; a build that does not load leaves the last good one running',
  async (t) => {
    const { s, file } = session(t);
    s.start();
    await until(s, (st) => st.running, 'the first build running');
    s.add(['key Enter']);
    await until(s, (st) => st.inputs === 1, 'one input played');

    rebuild(file, 'good, rebuilt');
    let state = await until(s, (st) => st.builds === 2, 'the rebuild running');
    assert.strictEqual(state.inputs, 1);
    assert.strictEqual(state.error, null);

    rebuild(file, 'broken');
    state = await until(s, (st) => st.error !== null, 'the broken build reported');
    assert.strictEqual(state.error.kind, 'build');
    assert.match(state.error.message, /not a 32-bit PE image/);
    assert.match(state.error.detail, /the last good build still runs/);
    assert.strictEqual(state.running, true);
    assert.strictEqual(state.builds, 2);
  });

test('the View takes what a line is and the key names from qdsim\'s record, not from the line\'s text', () => {
  const { View } = require('../../tools/preview/view');
  const view = new View();
  view.take({
    step: 1, line: 'frame', modal: 'list', output: '', keys: ['Enter', 'Up'],
    // A warning that reads like a draw call stays; the draw call goes to the picture.
    transcript: ['  rect 0 0 1 1 0xFF000000 0xFF000000', '  text "x" 0 0 0 0xFFFFFFFF', '  warning: rect'],
    kinds: ['draw', 'draw', 'warning'],
  });
  const state = view.state();
  assert.deepStrictEqual(state.steps[0].events, ['  warning: rect']);
  assert.deepStrictEqual(state.keys, ['Enter', 'Up']);
});
