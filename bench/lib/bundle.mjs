// Bundles a benchmark's entry module from web/ sources for Node, with the app's aliases,
// and imports it.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const web = path.resolve(import.meta.dirname, "../../web");

// Bundles the entry into the folder `out` and answers the bundle's path.
export async function bundleFileForNode(entry, out) {
  const { build } = await import(
    pathToFileURL(path.join(web, "node_modules/vite/dist/node/index.js")).href
  );
  await build({
    configFile: false,
    logLevel: "silent",
    root: web,
    resolve: {
      alias: {
        "@": path.join(web, "src"),
        marked: path.join(web, "node_modules/marked/lib/marked.esm.js"),
      },
    },
    ssr: { noExternal: true },
    build: { ssr: entry, outDir: out, emptyOutDir: true, minify: false },
  });
  return path.join(out, path.basename(entry).replace(/\.ts$/, ".js"));
}

export async function bundleForNode(entry) {
  const out = mkdtempSync(path.join(tmpdir(), "vantle-bench-bundle-"));
  try {
    return await import(pathToFileURL(await bundleFileForNode(entry, out)).href);
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}
