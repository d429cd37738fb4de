// Boots a DOS floppy image in DOSBox-X, headless, on an emulated CPU of the
// type given, with a second image as drive B: where one is given, and writes
// the images back as DOS left them once DONE.TXT is on the boot disk.
//
//   node boot_dosbox_x.js BOOT CPUTYPE [B] [SECONDS]
//
// DOSBox-X writes a disk's sectors into its copy of the image as DOS writes
// them; the copy is read every half second and looked into with mtools. The
// batch writes DONE.TXT last and then has DOS write back every buffer, so a
// moment after the marker the disks are whole.
"use strict";

const fs = require("fs");
const { execFileSync } = require("child_process");
const { emulators, run } = require("./emulators.js");

const [boot, cputype, second, seconds = "120"] = process.argv.slice(2);
if (!boot || !cputype) {
    console.error("usage: node boot_dosbox_x.js BOOT CPUTYPE [B] [SECONDS]");
    process.exit(2);
}

const config = `[cpu]
cputype=${cputype}
core=normal

[autoexec]
imgmount a a.ima -t floppy
${second ? "imgmount b b.ima -t floppy" : ""}
boot a:
`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function holds(image, name) {
    try {
        execFileSync("mdir", ["-i", image, "::" + name], { stdio: "ignore" });
        return true;
    } catch (error) {
        return false;
    }
}

async function main() {
    const deadline = Date.now() + Number(seconds) * 1000;
    const files = [
        { path: ".jsdos/dosbox.conf", contents: new TextEncoder().encode(config) },
        { path: "a.ima", contents: new Uint8Array(fs.readFileSync(boot)) },
    ];
    if (second)
        files.push({ path: "b.ima", contents: new Uint8Array(fs.readFileSync(second)) });
    const ci = await emulators.dosboxXNode(files);
    const copy = `${boot}.reading`;
    for (;;) {
        if (Date.now() > deadline)
            throw new Error(`the batch did not finish within ${seconds} s`);
        await sleep(500);
        fs.writeFileSync(copy, await ci.fsReadFile("a.ima"));
        if (holds(copy, "DONE.TXT"))
            break;
    }
    await sleep(1000);
    fs.writeFileSync(boot, await ci.fsReadFile("a.ima"));
    if (second)
        fs.writeFileSync(second, await ci.fsReadFile("b.ima"));
    fs.unlinkSync(copy);
    await ci.exit();
}

run(main);
