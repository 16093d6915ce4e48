// Puts the web page's built files into web/dist/: the WebAssembly module
// (build/wasm/qxweb.mjs, from the wasm preset), the page's two bundles
// (the page itself and its worker) and the sample bars that the page opens
// by default.
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const dist = join(root, 'web', 'dist');
mkdirSync(dist, { recursive: true });
copyFileSync(join(root, 'build', 'wasm', 'qxweb.mjs'), join(dist, 'qxweb.mjs'));
copyFileSync(join(root, 'data', 'sample.csv'), join(dist, 'sample.csv'));
await esbuild.build({
  entryPoints: [join(root, 'web', 'src', 'main.js'), join(root, 'web', 'src', 'worker.js')],
  outdir: dist,
  bundle: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  sourcemap: true,
  logLevel: 'warning',
});
