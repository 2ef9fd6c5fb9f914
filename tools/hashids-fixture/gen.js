// Writes tests/fixtures/hashids_vectors.json: short ids made by the reference npm "hashids"
// package, which our own encoder (game/core/hashids) must reproduce exactly.
// Run: npm install && node gen.js   (from this folder). CI reads only the committed fixture.
'use strict';
const fs = require('fs');
const path = require('path');
const HashidsModule = require('hashids');
const Hashids = HashidsModule.default || HashidsModule;

const root = path.resolve(__dirname, '..', '..');
const settings = JSON.parse(fs.readFileSync(path.join(root, 'content', 'settings.json'), 'utf8'));
const gameSalt = settings.idGenerator.salt;

const GAME_ALPHABET = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890';
const GAME_SEPS = 'cfhistuCFHISTU';

// Numbers as decimal text so that 64-bit values survive JSON readers.
const singles = [
  '0', '1', '5', '42', '99', '100', '101', '12345', '999999',
  '2147483647', '2147483648', '4294967295', '4294967296',
  '7895000000', '7895000001',                 // tenths of a second since 2000, as ids use
  '9007199254740991', '9007199254740993',     // around 2^53, where doubles lose digits
  '1234567890123456789',
  '9223372036854775807', '9223372036854775808', // int64 max, and |int64 min|
  '18446744073709551615',                     // uint64 max
];
const lists = [
  ['1', '2', '3'],
  ['0', '0'],
  ['683', '94108', '123', '5'],
  ['9223372036854775807', '1', '18446744073709551615'],
];

const configs = [
  { name: 'game-len8', salt: gameSalt, minLength: 8, alphabet: GAME_ALPHABET, seps: GAME_SEPS },
  { name: 'game-len10', salt: gameSalt, minLength: 10, alphabet: GAME_ALPHABET, seps: GAME_SEPS },
  { name: 'game-len0', salt: gameSalt, minLength: 0, alphabet: GAME_ALPHABET, seps: GAME_SEPS },
  { name: 'game-len30', salt: gameSalt, minLength: 30, alphabet: GAME_ALPHABET, seps: GAME_SEPS },
  { name: 'other-salt-len8', salt: 'this is my salt', minLength: 8, alphabet: GAME_ALPHABET, seps: GAME_SEPS },
  { name: 'no-salt-len10', salt: '', minLength: 10, alphabet: GAME_ALPHABET, seps: GAME_SEPS },
  // Few separators in the alphabet: the encoder borrows separators from the alphabet.
  { name: 'lower-digits-len12', salt: gameSalt, minLength: 12, alphabet: 'abcdefghijklmnopqrstuvwxyz1234567890', seps: GAME_SEPS },
  // No separator in the alphabet at all.
  { name: 'no-seps-len6', salt: gameSalt, minLength: 6, alphabet: 'ABDEGJKLMNOPQRVWXYZ234567890', seps: GAME_SEPS },
];

const out = { generator: 'npm hashids ' + require('hashids/package.json').version, sets: [] };
for (const c of configs) {
  const h = new Hashids(c.salt, c.minLength, c.alphabet, c.seps);
  const vectors = [];
  for (const n of singles) vectors.push({ numbers: [n], id: h.encode(BigInt(n)) });
  for (const l of lists) vectors.push({ numbers: l, id: h.encode(l.map((x) => BigInt(x))) });
  out.sets.push({ name: c.name, salt: c.salt, minLength: c.minLength, alphabet: c.alphabet, seps: c.seps, vectors });
}

const target = path.join(root, 'tests', 'fixtures', 'hashids_vectors.json');
fs.mkdirSync(path.dirname(target), { recursive: true });
// One vector per line keeps the fixture readable and its diffs small.
const lines = ['{', '  "generator": ' + JSON.stringify(out.generator) + ',', '  "sets": ['];
out.sets.forEach((s, si) => {
  const head = Object.assign({}, s);
  delete head.vectors;
  lines.push('    ' + JSON.stringify(head).slice(0, -1) + ', "vectors": [');
  s.vectors.forEach((v, vi) => lines.push('      ' + JSON.stringify(v) + (vi + 1 < s.vectors.length ? ',' : '')));
  lines.push('    ]}' + (si + 1 < out.sets.length ? ',' : ''));
});
lines.push('  ]', '}');
fs.writeFileSync(target, lines.join('\n') + '\n');
console.log('wrote ' + path.relative(root, target) + ': ' +
  out.sets.reduce((n, s) => n + s.vectors.length, 0) + ' vectors');
