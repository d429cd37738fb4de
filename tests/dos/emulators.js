// npm's `emulators` package, loaded for node: DOSBox-X as WebAssembly; and
// how a runner ends.
"use strict";

const path = require("path");

// The package draws frames into ImageData, which node lacks; nothing here
// looks at the screen.
globalThis.ImageData = class {
    constructor(data, width, height) {
        Object.assign(this, { data, width, height });
    }
};
require("emulators");
const emulators = globalThis.emulators;
emulators.pathPrefix = path.dirname(require.resolve("emulators")) + "/";

const fs = require("fs");

// Runs the runner's main and ends with 0, or with 1 and its error. Written at
// once: an exit cuts short what is still queued for a pipe. The emulator's
// own faults end with status 3, which the tests tell apart.
function run(main) {
    const fail = (error, status) => {
        fs.writeSync(2, `${error && error.message || error}\n`);
        process.exit(status);
    };
    process.on("uncaughtException",
               (error) => fail(`DOSBox-X crashed: ${error && error.message}`, 3));
    main().then(() => process.exit(0), (error) => fail(error, 1));
}

module.exports = { emulators, run };
