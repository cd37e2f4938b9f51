'use strict';
// The game's code page 1252, both ways: what the author types becomes the
// bytes the game's text box holds, written as a script's `type` line quotes
// them.  (What qdsim sends back is decoded by qdsim itself.)

// The characters of bytes 0x80..0x9F; null where the code page assigns none.
const HIGH = [
  0x20AC, null, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, null, 0x017D, null,
  null, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, null, 0x017E, 0x0178,
];
const BYTE_OF = new Map(HIGH.map((c, i) => [c, 0x80 + i]).filter(([c]) => c !== null));

// The byte of a printable character of the code page, or undefined.
function byteOf(char) {
  const c = char.codePointAt(0);
  if ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff)) return c;
  return BYTE_OF.get(c);
}

// The text as the quoted argument of a script's `type` line: printable ASCII
// as it is (\" and \\ escaped), every other byte as \xNN.  Throws an Error
// naming the first character the game's text box cannot hold.
function typedArgument(text) {
  let out = '"';
  for (const char of text) {
    const b = byteOf(char);
    if (b === undefined) {
      const code = char.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
      throw new Error(`the game's text box takes the printable characters of code page 1252, not U+${code}`);
    }
    if (char === '"' || char === '\\') out += '\\' + char;
    else if (b < 0x7f) out += char;
    else out += '\\x' + b.toString(16).toUpperCase().padStart(2, '0');
  }
  return out + '"';
}

module.exports = { byteOf, typedArgument };
