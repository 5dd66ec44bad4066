// Prints the gzip size of the interface's script and style sheet as built into
// dist/assets: what the executable carries and the web view parses on every start.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const assets = new URL("../dist/assets/", import.meta.url).pathname;
const sizes = { js: 0, css: 0 };
for (const name of readdirSync(assets)) {
  const kind = name.endsWith(".js") ? "js" : name.endsWith(".css") ? "css" : null;
  if (kind) sizes[kind] += gzipSync(readFileSync(join(assets, name)), { level: 9 }).length;
}
const kb = (bytes) => (bytes / 1000).toFixed(1);
console.log(
  `bundle: ${kb(sizes.js + sizes.css)} kB gzip (JavaScript ${kb(sizes.js)} kB, CSS ${kb(sizes.css)} kB; goal <= 80 kB)`,
);
