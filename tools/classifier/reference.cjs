// Prints what the nsfwjs package's own runtime answers for 224×224 RGBA images, to check the converted
// network against (tests/readers/ClassifierTest.cpp holds the figures). A one-time check, not part of the
// build:  node reference.cjs <unpacked nsfwjs 4.3.0> <image.rgba>...
const path = require('path');
const fs = require('fs');
const pkg = path.resolve(process.argv[2]);
// The bundle looks for a browser; give it one with no WebGL so that it runs on its CPU backend.
globalThis.window = globalThis;
globalThis.document = {createElement() { return {getContext() { return null; }}; }};
globalThis.model = require(path.join(pkg, 'dist/models/mobilenet_v2/model.min.js'));
globalThis.group1_shard1of1 = require(path.join(pkg, 'dist/models/mobilenet_v2/group1-shard1of1.min.js'));
require(path.join(pkg, 'dist/browser/nsfwjs.min.js'));
(async () => {
    const classifier = await globalThis.nsfwjs.load('MobileNetV2');
    for (const file of process.argv.slice(3)) {
        const out = classifier.infer({data: new Uint8Array(fs.readFileSync(file)), width: 224, height: 224});
        console.log(path.basename(file), Array.from(await out.data()).map(v => v.toFixed(6)).join(' '));
    }
})();
