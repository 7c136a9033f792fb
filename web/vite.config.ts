/// <reference types="vitest/config" />
import { build, defineConfig, type Plugin } from "vite";
import tailwindcss from "@tailwindcss/vite";
import { createHash } from "node:crypto";
import path from "node:path";

const KEYCHAIN_SUITES = "src/ai/**/*.harness.test.{ts,tsx}";

// Suites that run against the real native SQL bridge and commands.
const HARNESS = {
  setupFiles: ["./test/setup-harness.ts"],
  // A fresh database is migrated through the real bridge and each commit reaches the
  // disk; on a busy machine that alone can take seconds.
  testTimeout: 30000,
  hookTimeout: 60000,
};

const SRC = path.resolve(import.meta.dirname, "src");
const BRIDGE_MODULE = "virtual:reading-module-bridge";
const RUNTIME_FILE = "module-runtime/react.js";

// One classic, self-contained script: module frames load the bridge and the runtime with plain
// script elements (an opaque-origin frame cannot load module scripts from the app origin).
async function classicScript(entry: string): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "warn",
    resolve: { alias: { "@": SRC } },
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    oxc: { jsx: { runtime: "automatic" } },
    build: {
      write: false,
      target: "es2022",
      minify: true,
      lib: { entry: path.join(SRC, entry), formats: ["iife"], name: "_", fileName: () => "out.js" },
      rolldownOptions: {
        onwarn(warning, warn) {
          if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
        },
      },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  for (const out of outputs) {
    if ("output" in out) {
      const chunk = out.output.find((o) => o.type === "chunk");
      if (chunk?.type === "chunk") return chunk.code;
    }
  }
  throw new Error(`no script built from ${entry}`);
}

// The interactive-module bridge (under /assets/ with a content hash) and the React module
// runtime (at a fixed address), built beside the main bundle and embedded with it.
function moduleFrameScripts(): Plugin {
  let bridgePath = "/assets/interactiveModuleBridge.js";
  let building = false;
  return {
    name: "reading-module-frame-scripts",
    configResolved(config) {
      building = config.command === "build";
    },
    resolveId: (id) => (id === BRIDGE_MODULE ? `\0${BRIDGE_MODULE}` : null),
    load: (id) =>
      id === `\0${BRIDGE_MODULE}` ? `export default ${JSON.stringify(bridgePath)};` : null,
    async buildStart() {
      if (!building) return;
      const [bridge, runtime] = await Promise.all([
        classicScript("modules/bridge/interactive-module-bridge.ts"),
        classicScript("module-runtime/runtime.ts"),
      ]);
      const hash = createHash("sha256").update(bridge).digest("base64url").slice(0, 8);
      bridgePath = `/assets/interactiveModuleBridge-${hash}.js`;
      this.emitFile({ type: "asset", fileName: bridgePath.slice(1), source: bridge });
      this.emitFile({ type: "asset", fileName: RUNTIME_FILE, source: runtime });
    },
    // The dev server builds both when a frame asks for them.
    configureServer(server) {
      server.middlewares.use(async (req, res, next) => {
        const entry =
          req.url === bridgePath
            ? "modules/bridge/interactive-module-bridge.ts"
            : req.url === `/${RUNTIME_FILE}`
              ? "module-runtime/runtime.ts"
              : null;
        if (!entry) return next();
        res.setHeader("Content-Type", "text/javascript");
        res.end(await classicScript(entry));
      });
    },
  };
}

// The app's page narrows the shell's policy with one of its own, first in its head: no
// blob: script. blob: and srcdoc documents the page makes (the reader's book sections among
// them) keep it, so no blob: address of the app's origin ever runs as script; the module
// frames, which need blob: scripts of their own, get their documents from a worker (see
// modules/frame-url.ts). The development server's page keeps its own policy.
const PAGE_POLICY = "script-src 'self'; worker-src 'self' blob:";
function pagePolicy(): Plugin {
  return {
    name: "page-policy",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler: (_html, context) =>
        context.filename.endsWith("index.html")
          ? [
              {
                tag: "meta",
                attrs: { "http-equiv": "Content-Security-Policy", content: PAGE_POLICY },
                injectTo: "head-prepend",
              },
            ]
          : [],
    },
  };
}

// The build output is embedded into the executable, so file names must be stable
// between a build and its embedding step only; content hashes are fine.
export default defineConfig(({ mode }) => ({
  base: "/",
  // The kit gallery (a development build) shows no modules.
  plugins: [tailwindcss(), ...(mode === "development" ? [] : [moduleFrameScripts(), pagePolicy()])],
  resolve: { alias: { "@": path.resolve(import.meta.dirname, "src") } },
  oxc: { jsx: { runtime: "automatic" } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Everything is served from memory by the shell; inlining small assets as data: URLs buys nothing.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The embedded build is the app. A development build (`vite build --mode development`) is
      // the kit gallery alone, which the end-to-end test loads into the running app; the dev
      // server serves both pages.
      input: mode === "development" ? "kit-gallery.html" : "index.html",
      // Libraries mark their modules "use client"; that means nothing in a single-page app.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
    },
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "happy-dom",
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          include: ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"],
          exclude: ["**/*.harness.test.{ts,tsx}"],
          setupFiles: ["./test/setup.ts"],
          // Style sheets read as text (the module compiler's inputs) keep their text.
          css: { include: [/\.css\?raw$/] },
          // A suite's first test also pays for loading the component kit; on a busy machine
          // that alone has run past the default five seconds.
          testTimeout: 15000,
        },
      },
      {
        extends: true,
        test: {
          name: "harness",
          include: ["src/**/*.harness.test.{ts,tsx}", "test/**/*.harness.test.{ts,tsx}"],
          exclude: [KEYCHAIN_SUITES],
          ...HARNESS,
        },
      },
      {
        // Harness suites that share the one test keychain run one file at a time.
        extends: true,
        test: {
          name: "keychain",
          include: [KEYCHAIN_SUITES],
          fileParallelism: false,
          ...HARNESS,
        },
      },
    ],
  },
}));
