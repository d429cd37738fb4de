// The web page's WebAssembly modules, the SIMD one and the plain one, against
// one lookup per byte of the shared fixtures: every length to 200 and the
// longest blocks, every offset in 32, every byte value, random bytes and
// text, with the bytes around left alone; the count of the byte values from
// 80h up, which the page reports what was lost from; and the CRC-32 of its
// zip.
//   node tests/web/kernels_test.mjs SIMD.wasm PLAIN.wasm
import { readFileSync } from "node:fs";

const fixtures = new URL("../fixtures/", import.meta.url);
const table = (name) => Uint8Array.from(Buffer.from(readFileSync(new URL(name + ".hex", fixtures), "ascii").replace(/\s+/g, ""), "hex"));
const tables = { 1: table("alt_to_pc"), 0: table("pc_to_alt") };

let state = 1;
const random = () => (state = (state * 1103515245 + 12345) >>> 0) >>> 16;
const kinds = {
  "every value": (i) => (i * 37 + (i >> 8)) & 0xff,
  random: () => random() & 0xff,
  text: () => { const v = random(); return v % 20 === 0 ? 0x80 + ((v / 20) & 127) : v % 40 === 1 ? 10 : 32 + (v >> 6) % 95; },
};
const lengths = [...Array(201).keys(), 4095, 4096, 65536 - 31];

let failures = 0;
for (const path of process.argv.slice(2)) {
  const bytes = readFileSync(path);
  if (!WebAssembly.validate(bytes)) { console.log(`${path}: node takes no such module`); failures++; continue; }
  const module = new WebAssembly.Instance(new WebAssembly.Module(bytes)).exports;
  const size = module.block_size();
  const block = () => new Uint8Array(module.memory.buffer, module.block(), size);
  for (const to_pc of [1, 0]) {
    const expected_table = tables[to_pc];
    const in_module = new Uint8Array(module.memory.buffer, module.table(to_pc), 256);
    if (!in_module.every((value, i) => value === expected_table[i])) { console.log(`${path}: table ${to_pc} differs from the fixture`); failures++; }
    let agrees = true;
    for (const [kind, byte] of Object.entries(kinds)) {
      for (let offset = 0; offset < 32 && agrees; offset++)
        for (const length of lengths) {
          if (offset + length > size) continue;
          const view = block();
          const end = Math.min(size, offset + length + 64);
          for (let i = 0; i < end; i++) view[i] = byte(i);
          const expected = view.slice(0, end);
          for (let i = offset; i < offset + length; i++) expected[i] = expected_table[expected[i]];
          module.translate(to_pc, offset, length);
          const got = block().slice(0, end);
          const at = got.findIndex((value, i) => value !== expected[i]);
          if (at >= 0) {
            console.log(`${path}, table ${to_pc}, ${kind}, offset ${offset}, length ${length}: byte ${at} is ${got[at]}, not ${expected[at]}`);
            agrees = false; failures++;
            break;
          }
        }
    }
    console.log(`${path}, ${to_pc ? "alttopc's" : "pctoalt's"} table: ${agrees ? "agrees" : "DISAGREES"}`);
  }
  // The zip CRC-32, carried on from block to block, against one bit at a time.
  for (const [kind, byte] of Object.entries(kinds)) {
    let expected = 0xffffffff, got = 0;
    for (const length of [...lengths, size]) {
      const view = block();
      for (let i = 0; i < length; i++) {
        view[i] = byte(i);
        expected ^= view[i];
        for (let k = 0; k < 8; k++) expected = expected & 1 ? 0xedb88320 ^ (expected >>> 1) : expected >>> 1;
      }
      got = module.crc32(got, length) >>> 0;
    }
    expected = ~expected >>> 0;
    if (got !== expected) { console.log(`${path}, ${kind}: CRC ${got.toString(16)}, not ${expected.toString(16)}`); failures++; }
    else console.log(`${path}, ${kind}: the CRC agrees`);
  }
  // Each kind's blocks counted one after another from one start: the counts
  // are their sum, codes below 80h never counted, the bytes past each block
  // never seen.
  for (const [kind, byte] of Object.entries(kinds)) {
    module.start_tally();
    const expected = new Uint32Array(256);
    for (const length of [...lengths, size]) {
      const view = block();
      for (let i = 0; i < size; i++) view[i] = byte(i);
      for (let i = 0; i < length; i++) if (view[i] >= 0x80) expected[view[i]]++;
      module.tally(length);
    }
    const got = new Uint32Array(module.memory.buffer, module.tallies(), 256);
    const at = got.findIndex((n, code) => n !== expected[code]);
    if (at >= 0) { console.log(`${path}, ${kind}: ${got[at]} of ${at.toString(16)}h counted, not ${expected[at]}`); failures++; }
    else console.log(`${path}, ${kind}: the count agrees`);
  }
  // UTF-8 text into each set, as the page reads a file of today: § is the
  // PC's 15h, and ő is written as the set's own ö, not as the o of ASCII.
  const read = (to_pc, text) => {
    const input = Buffer.from(text, "utf8");
    block().set(input);
    module.utf8_start(to_pc);
    const length = module.utf8_read(input.length, 1);
    return length < 0 ? null : [...new Uint8Array(module.memory.buffer, module.utf8_output(), length)];
  };
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  for (const [to_pc, text, expected] of [[1, "§", [0x15]], [1, "ő", read(1, "ö")], [0, "ő", read(0, "ö")]]) {
    const got = read(to_pc, text);
    if (!same(got, expected) || same(got, [0x6f])) {
      console.log(`${path}: ${text} into ${to_pc ? "the PC set" : "the alternate set"} is ${JSON.stringify(got)}, not ${JSON.stringify(expected)}`);
      failures++;
    } else console.log(`${path}: ${text} into ${to_pc ? "the PC set" : "the alternate set"} agrees`);
  }
}
process.exit(failures ? 1 : 0);
