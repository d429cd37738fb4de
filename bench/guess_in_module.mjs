// What the page's WebAssembly module says of each file whose name is a line
// of standard input: the line after the name that altguess writes, one a
// file, read in the module's blocks as the page reads a file.
//   node bench/guess_in_module.mjs MODULE.wasm < NAMES
import { readFileSync } from "node:fs";

const { instance } = await WebAssembly.instantiate(readFileSync(process.argv[2]));
const module = instance.exports;
const blockSize = module.block_size();
const out = [];
for (const name of readFileSync(0, "utf8").split("\n").filter(Boolean)) {
  const bytes = readFileSync(name);
  module.guess_start();
  for (let at = 0; at < bytes.length; at += blockSize) {
    const part = bytes.subarray(at, at + blockSize);
    new Uint8Array(module.memory.buffer, module.block(), blockSize).set(part);
    if (module.guess_read(part.length)) break;
  }
  module.guess_result();
  out.push(new TextDecoder().decode(new Uint8Array(module.memory.buffer, module.guess_words(), module.guess_words_length())));
}
process.stdout.write(out.join("\n") + "\n");
