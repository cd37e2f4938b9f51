'use strict';
// The preview's DLL[:EXPORT[,EXPORT]...] arguments, read by qdsim's rule
// (tests/e2e/errors.sh holds qdsim's side): the part after the last ':'
// names exports unless a '/' or '\\' follows it.
const test = require('node:test');
const assert = require('node:assert');
const { dllArgument } = require('../../tools/preview/server');

test('a DLL argument names exports after its last colon, unless the path goes on', () => {
  const cases = [
    ['build/a.dll:A_Register', 'build/a.dll', ['A_Register']],
    ['a.dll:A_Register,A_More', 'a.dll', ['A_Register', 'A_More']],
    ['a.dll', 'a.dll', []],
    ['saves:old/a.dll', 'saves:old/a.dll', []],
    ['C:\\Game\\a.dll', 'C:\\Game\\a.dll', []],
    ['C:\\Game\\a.dll:A_Register', 'C:\\Game\\a.dll', ['A_Register']],
    ['café/a.dll:A_Register', 'café/a.dll', ['A_Register']],
  ];
  for (const [argument, given, exports] of cases)
    assert.deepStrictEqual([dllArgument(argument).given, dllArgument(argument).exports], [given, exports], argument);
});
