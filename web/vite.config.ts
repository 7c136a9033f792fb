/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import tailwindcss from "@tailwindcss/vite";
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

// The build output is embedded into the executable, so file names must be stable
// between a build and its embedding step only; content hashes are fine.
export default defineConfig(({ mode }) => ({
  base: "/",
  plugins: [tailwindcss()],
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
