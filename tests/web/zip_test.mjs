// The page's zip, as its worker makes it, read back by unzip and by Python's
// zipfile: 70 000 files, past the 65 535 of a zip without zip64. The worker's
// own script runs here, in node, on the page's WebAssembly module, as the
// browser runs it (node's blobs stop at 4 GiB, where the zip does too).
//   node tests/web/zip_test.mjs WORKER.js MODULE.wasm
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import vm from "node:vm";

const [workerPath, modulePath] = process.argv.slice(2);
const module = readFileSync(modulePath).toString("base64");
const source = readFileSync(workerPath, "utf8").replace("@SIMD_MODULE@", module).replace("@PLAIN_MODULE@", module);
const answers = [];
const context = vm.createContext({
  atob, Blob, TextEncoder, TextDecoder, WebAssembly, DataView, Uint8Array, Uint32Array, BigInt, Math, Date, Error,
  console, postMessage: (message) => answers.push(message), described: (error) => String(error),
});
vm.runInContext(source, context);

async function zipped(entries) {
  answers.length = 0;
  await context.onmessage({ data: { kind: "zip", entries } });
  const [answer] = answers;
  if (answer?.kind !== "zipped") throw new Error(`no zip: ${JSON.stringify(answer)}`);
  return answer.blob;
}

async function save(blob, path) {
  const { createWriteStream } = await import("node:fs");
  const out = createWriteStream(path);
  for await (const piece of blob.stream()) if (!out.write(piece)) await new Promise((r) => out.once("drain", r));
  await new Promise((resolve, reject) => out.end((error) => (error ? reject(error) : resolve())));
}

const check = (zip, script) => execFileSync("python3", ["-c", script, zip], { encoding: "utf8" }).trim();
const folder = mkdtempSync(join(tmpdir(), "zip-test-"));
let failures = 0;
const expect = (what, got, wanted) => {
  if (got === wanted) return;
  console.log(`${what}: ${got} where ${wanted} was wanted`);
  failures++;
};
try {
  {
    const count = 70000;
    const entries = Array.from({ length: count }, (_, n) =>
      ({ name: `folder ${n % 7}/file ${n}.txt`, blob: new Blob([`text of file ${n}\n`]), modified: Date.UTC(2020, 1, 2) }));
    const zip = join(folder, "many.zip");
    await save(await zipped(entries), zip);
    execFileSync("unzip", ["-tqq", zip]);
    expect("files that zipfile lists", check(zip, "import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))"),
      String(count));
    expect("what zipfile reads", check(zip, "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); " +
      `print(z.read('folder ${69998 % 7}/file 69998.txt').decode().strip(), z.testzip())`), "text of file 69998 None");
    // Below the limits the zip is as before: no zip64 record.
    const few = join(folder, "few.zip");
    await save(await zipped(entries.slice(0, 3)), few);
    expect("a zip of three files holds zip64", readFileSync(few).includes(Buffer.from([0x50, 0x4b, 6, 6])), false);
    execFileSync("unzip", ["-tqq", few]);
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
if (failures) process.exitCode = 1;
else console.log("the zips read back whole");
