'use strict';
// Follows every page of an unpacked SDK as its reader would, from the SDK's
// folder: runs each command block of each page in turn and fails on any that
// does not run; starts each preview a block shows, fetches its page and
// stops it; then checks that every link (and the heading it names), every
// path of the SDK's folders and every `make` command the pages name in their
// text exists in the SDK.
//
// A block is an indented code block. It is run when its first word is a
// program (a path, a name on PATH or a shell builtin, or a variable set);
// other blocks (C++, ini files, transcripts, scripts) are text. A block
// not meant to run here is marked on the line before it with
// "<!-- not run: REASON -->"; a Windows program unmarked is a failure.
// Where the pages name the author's own files (my_patch.c, my_patch.dll in
// path/to/build, try.qds, INCLUDE), the author's files are put there first:
// my_patch.c is the C example registering as MyPatch_Register, my_patch.cpp
// and try.qds the samples the pages show.
//
// Usage: node pages.js SDK VERSION [PAGE...]  (PAGEs: only those, from SDK)
const fs = require('fs');
const path = require('path');
const http = require('http');
const { spawn, spawnSync } = require('child_process');

const [sdk, version, ...only] = process.argv.slice(2);
const failures = [];
const fail = (where, message) => failures.push(`${where}: ${message}`);
const WINDOWS_PROGRAMS = new Set(['cl', 'dumpbin', 'link', 'wsl', 'powershell', 'msbuild', 'devenv']);
const TREE_ROOTS = new Set(['bin', 'lib', 'include', 'examples', 'tools', 'tests', 'build', 'harness', 'module', 'cmake']);

// The pages: the SDK's README first (its quick start builds the examples),
// then the others in name order.
function pages() {
  const found = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith('.md')) found.push(path.relative(sdk, p));
    }
  };
  walk(sdk);
  return ['README.md', ...found.filter((p) => p !== 'README.md')];
}

// Indented code blocks: after a blank line, lines indented by 4 or more
// (blank lines inside included), each with the marker before it, if any.
function blocks(text) {
  const lines = text.split('\n');
  const out = [];
  let lastText = '';
  for (let i = 0; i < lines.length; i++) {
    const indent = lines[i].match(/^ */)[0].length;
    if (lines[i].trim() && indent >= 4 && i > 0 && !lines[i - 1].trim()) {
      const body = [];
      let j = i;
      for (; j < lines.length; j++) {
        if (lines[j].trim() && lines[j].match(/^ */)[0].length < indent) break;
        body.push(lines[j].slice(indent));
      }
      while (!body[body.length - 1].trim()) body.pop();
      const marker = /^\s*<!-- not run: (.+?) -->\s*$/.exec(lastText);
      out.push({ line: i + 1, lines: body, notRun: marker ? marker[1] : null });
      i = i + body.length - 1;
      lastText = '';
    } else if (lines[i].trim()) lastText = lines[i];
  }
  return out;
}

const sh = (script, timeout = 240000) =>
  spawnSync('sh', ['-ec', script], { cwd: sdk, encoding: 'utf8', timeout, stdio: ['ignore', 'pipe', 'pipe'] });

function isProgram(word) {
  if (/^[A-Za-z_]\w*=/.test(word) || word.includes('/') || word === 'sudo') return true;
  return sh(`command -v '${word.replace(/'/g, '')}' >/dev/null`).status === 0;
}

// Starts a preview as the line says, fetches its page, and stops it.
async function preview(where, line) {
  const child = spawn('sh', ['-c', `exec ${line}`], { cwd: sdk, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (out += d));
  const ended = new Promise((resolve) => child.on('exit', resolve));
  let url = null;
  for (let waited = 0; waited < 60000 && !url && child.exitCode === null; waited += 250) {
    await new Promise((r) => setTimeout(r, 250));
    url = (/^preview: (http:\S+\/)$/m.exec(out) || [])[1];
  }
  if (!url) {
    child.kill();
    await ended;
    return fail(where, `${line}: the preview printed no address:\n${out}`);
  }
  const page = await new Promise((resolve) =>
    http.get(url, (r) => {
      let t = '';
      r.on('data', (c) => (t += c));
      r.on('end', () => resolve(r.statusCode === 200 ? t : ''));
    }).on('error', () => resolve('')));
  child.kill('SIGTERM');
  const status = await ended;
  if (!page.includes(`<span id="version">${version}</span>`)) fail(where, `${line}: its page does not show version ${version}`);
  if (status !== 0) fail(where, `${line}: the preview did not stop cleanly after SIGTERM (status ${status})`);
  console.log(`  served its page, version ${version}`);
}

async function run(where, lines) {
  // A preview line runs until stopped: the lines before it run first.
  let script = [];
  const flush = () => {
    if (!script.length) return;
    const r = sh(script.join('\n'));
    // Where this machine lets no sandbox be made (no user namespaces, as in
    // a chroot or some containers), the page's sandbox command answers 125
    // with the reason, as its page says: that is the command working.
    if (r.status === 125 && /cannot make a sandbox here/.test(r.stderr)) {
      console.log(`  no sandbox on this machine: ${r.stderr.trim().split('\n')[0]}`);
      script = [];
      return;
    }
    if (r.status !== 0)
      fail(where, `${script.join('\n')}\nended with ${r.signal || `status ${r.status}`}:\n${(r.stdout + r.stderr).slice(-3000)}`);
    script = [];
  };
  for (const line of lines) {
    console.log(`+ ${line}`);
    if (/^sudo apt-get update\b/.test(line)) continue;
    const install = /^sudo apt-get install (.*)$/.exec(line);
    if (install) {
      // Not run: the packages it names must be Debian's, installed here or
      // known to apt.
      for (const pkg of install[1].split(/\s+/).filter((w) => !w.startsWith('-')))
        if (sh(`dpkg-query -W -f='\${Status}' ${pkg} 2>/dev/null | grep -q 'ok installed' ||
                apt-cache show ${pkg} >/dev/null 2>&1`).status !== 0)
          fail(where, `${line}: Debian has no package ${pkg}, or apt does not know it here`);
      continue;
    }
    if (/^bin\/preview\b/.test(line)) {
      flush();
      await preview(where, line);
    } else script.push(line);
  }
  flush();
}

// The author's own files, where the pages' placeholders put them.
function authorsFiles(texts) {
  const example = fs.readFileSync(path.join(sdk, 'examples/example_provider.c'), 'utf8');
  if (fs.existsSync(path.join(sdk, 'my_patch.c'))) return; // put there by an earlier run
  fs.writeFileSync(path.join(sdk, 'my_patch.c'), example.replace(/ExampleProvider_Register/g, 'MyPatch_Register'));
  const sample = (first) => {
    for (const text of texts)
      for (const b of blocks(text)) if (b.lines[0] === first) return b.lines.join('\n') + '\n';
    throw new Error(`no page shows a block that starts with ${first}`);
  };
  fs.writeFileSync(path.join(sdk, 'my_patch.cpp'), sample('#include "qd_options.hpp"'));
  for (const script of ['try.qds', 'script.qds']) fs.writeFileSync(path.join(sdk, script), sample('load my_patch.dll'));
  const built = sh('i686-w64-mingw32-gcc -std=c99 -O2 -I include -shared -static -static-libgcc -o my_patch.dll my_patch.c');
  if (built.status !== 0) throw new Error(`my_patch.c does not build: ${built.stderr}`);
  // Every folder the pages name for the author's build is this one, so that
  // each command finds the DLL the pages' compile lines wrote last.
  fs.mkdirSync(path.join(sdk, 'path/to'), { recursive: true });
  for (const [link, to] of [['INCLUDE', 'include'], ['DIR', '.'], ['build', '.'], ['mine', '.'],
    ['path/to/build', '../..'], ['path/to/my_patch.dll', '../../my_patch.dll']])
    fs.symlinkSync(to, path.join(sdk, link));
}

// Inline code spans, by CommonMark's rule: a run of backticks closes at the
// next run of the same length.
function codeSpans(text) {
  const spans = [];
  const re = /`+/g;
  let m;
  while ((m = re.exec(text))) {
    const close = new RegExp(`(?<!\\x60)${m[0]}(?!\\x60)`, "g");
    close.lastIndex = m.index + m[0].length;
    const c = close.exec(text);
    if (!c) continue;
    spans.push({ text: text.slice(m.index + m[0].length, c.index).replace(/\s+/g, ' ').trim(), at: m.index });
    re.lastIndex = c.index + m[0].length;
  }
  return spans;
}

function exists(base, p) {
  const full = path.resolve(base, p);
  if (!p.includes('*')) return fs.existsSync(full);
  const dir = path.dirname(full);
  const name = new RegExp(`^${path.basename(full).replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*')}$`);
  return fs.existsSync(dir) && fs.readdirSync(dir).some((f) => name.test(f));
}

// A page's headings as their links name them: in lower case, without the
// punctuation but '-' and '_', blanks as '-'.
function anchors(file) {
  const names = new Set();
  for (const m of fs.readFileSync(file, 'utf8').matchAll(/^#{1,6} (.*)$/gm))
    names.add(m[1].trim().toLowerCase().replace(/[^\p{L}\p{N} _-]/gu, '').replace(/ /g, '-'));
  return names;
}

function checkNames(page, text) {
  const base = path.dirname(path.join(sdk, page));
  const lineOf = (at) => `${page}:${text.slice(0, at).split('\n').length}`;
  // Prose only: code blocks were run, and HTML comments are not shown.
  const prose = text.split('\n').map((l) => (/^ {4}/.test(l) ? ' '.repeat(l.length) : l)).join('\n')
    .replace(/<!--[\s\S]*?-->/g, (c) => c.replace(/[^\n]/g, ' '));
  for (const m of prose.matchAll(/\]\(([^)\s]+)\)/g)) {
    const [target, anchor] = m[1].split('#');
    if (/^[a-z]+:/.test(target)) continue;
    const file = target ? path.resolve(base, target) : path.join(sdk, page);
    if (!exists(base, file)) fail(lineOf(m.index), `the link ${m[1]} leads to nothing in the SDK`);
    else if (anchor !== undefined && file.endsWith('.md') && !anchors(file).has(anchor))
      fail(lineOf(m.index), `the link ${m[1]} names no heading of ${path.relative(sdk, file)}`);
  }
  for (const span of codeSpans(prose)) {
    const s = span.text;
    if (/^make( |$)/.test(s)) {
      const r = sh(`${s.replace(/^make/, 'make -n')} >/dev/null`);
      if (r.status !== 0) fail(lineOf(span.at), `\`${s}\` does not work in the SDK: ${r.stderr.trim()}`);
    } else if (/^bin\//.test(s)) {
      if (!fs.existsSync(path.join(sdk, s.split(' ')[0]))) fail(lineOf(span.at), `\`${s}\`: the SDK has no ${s.split(' ')[0]}`);
    } else if (/^[\w.-]+(\/[\w.*-]+)*\/?$/.test(s) && s.includes('/') && TREE_ROOTS.has(s.split('/')[0])) {
      if (!exists(sdk, s) && !exists(base, s)) fail(lineOf(span.at), `\`${s}\` is not in the SDK`);
    }
  }
}

async function main() {
  const list = only.length ? only : pages();
  const texts = list.map((p) => fs.readFileSync(path.join(sdk, p), 'utf8'));
  authorsFiles(texts);
  let ran = 0;
  for (let i = 0; i < list.length; i++) {
    for (const b of blocks(texts[i])) {
      const where = `${list[i]}:${b.line}`;
      const first = b.lines[0].split(/\s+/)[0];
      if (b.notRun) {
        console.log(`# ${where}: not run (${b.notRun}): ${b.lines[0]}`);
        continue;
      }
      if (WINDOWS_PROGRAMS.has(first.toLowerCase())) {
        fail(where, `a Windows command without "<!-- not run: Windows -->" before it: ${b.lines[0]}`);
        continue;
      }
      if (!isProgram(first)) continue; // a sample of code, a file or a transcript
      console.log(`# ${where}`);
      await run(where, b.lines);
      ran++;
    }
  }
  if (!ran) fail('pages', 'no command block found: the pages or this test changed');
  for (let i = 0; i < list.length; i++) checkNames(list[i], texts[i]);
  if (failures.length) {
    console.log(`\nFAIL: ${failures.length} of the pages' commands or names do not work in the SDK:\n`);
    for (const f of failures) console.log(`${f}\n`);
    process.exit(1);
  }
  console.log(`followed ${ran} command blocks of ${list.length} pages`);
}

main().catch((error) => {
  console.log(`FAIL: ${error.stack}`);
  process.exit(1);
});
