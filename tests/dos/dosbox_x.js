// Runs RUN.BAT of a drive folder in DOSBox-X, headless, on an emulated CPU of
// the type given, and copies the drive as DOS left it into an output folder,
// with what DOS wrote to the console in CONSOLE.TXT.
//
//   node dosbox_x.js DRIVE OUTPUT CPUTYPE [SECONDS]
//
// DOSBox-X's file system holds files only: a folder exists there through the
// files in it. The batch writes DONE.TXT last; a file can appear some time
// after the batch wrote it, so the run waits for that marker, then a moment.
// Each file can be read once only.
"use strict";

const fs = require("fs");
const path = require("path");
const { emulators, run } = require("./emulators.js");

const [drive, output, cputype, seconds = "300"] = process.argv.slice(2);
if (!drive || !output || !cputype) {
    console.error("usage: node dosbox_x.js DRIVE OUTPUT CPUTYPE [SECONDS]");
    process.exit(2);
}

const config = `[cpu]
cputype=${cputype}
core=normal



[autoexec]
mount c .
c:
call RUN.BAT
`;

function driveFiles(folder, prefix = "") {
    return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
        const name = prefix + entry.name;
        const full = path.join(folder, entry.name);
        return entry.isDirectory() ? driveFiles(full, name + "/")
            : [{ path: name, contents: new Uint8Array(fs.readFileSync(full)) }];
    });
}

async function copyTree(ci, node, prefix, target) {
    for (const child of node.nodes || []) {
        const name = prefix + child.name;
        if (child.nodes) {
            fs.mkdirSync(path.join(target, name), { recursive: true });
            await copyTree(ci, child, name + "/", target);
        } else {
            fs.writeFileSync(path.join(target, name), await ci.fsReadFile(name));
        }
    }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
    const deadline = Date.now() + Number(seconds) * 1000;
    const ci = await emulators.dosboxXNode([
        { path: ".jsdos/dosbox.conf", contents: new TextEncoder().encode(config) },
        ...driveFiles(drive),
    ]);
    // What DOS wrote to the console, one byte a character.
    let console_text = "";
    ci.events().onStdout((text) => { console_text += text; });
    // A file can be asked for once only: the tree is watched for the marker.
    while (!(await ci.fsTree()).nodes.some((node) => node.name === "DONE.TXT")) {
        if (Date.now() > deadline)
            throw new Error(`RUN.BAT did not finish within ${seconds} s`);
        await sleep(500);
    }
    await sleep(500);
    await copyTree(ci, await ci.fsTree(), "", output);
    fs.writeFileSync(path.join(output, "CONSOLE.TXT"), Buffer.from(console_text, "latin1"));
    await ci.exit();
}

run(main);
