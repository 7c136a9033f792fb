// Lints web/ and e2e/; run from the repository root as `make check-web` does:
//   web/node_modules/.bin/eslint --config web/eslint.config.js web e2e
import fs from "node:fs";
import path from "node:path";
import js from "@eslint/js";
import globals from "globals";
import { defineConfig } from "eslint/config";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { createNodeResolver, importX } from "eslint-plugin-import-x";

const WEB = import.meta.dirname;
const SRC = path.join(WEB, "src");

// The folders of web/src, lowest first, each with the folders it may import. A folder names
// only folders above it in this list, so no two folders can ever import each other. A name
// ending in "/*" stands for that folder's own files without its subfolders; "." for the
// files of web/src itself.
const LAYERS = [
  ["lib/*", []], // small utilities
  ["lib/shell", ["lib/*"]], // the page library: IPC, events, bridges, dialogs
  ["hooks", []],
  ["config", []],
  ["modules", ["lib/*"]],
  ["components/reui", ["lib/*"]],
  ["components/ui", ["lib/*", "hooks", "components/reui"]], // the kit
  ["components/*", ["lib/*", "components/ui"]],
  ["database", ["lib/*", "lib/shell"]],
  ["ai", ["lib/*", "lib/shell", "config", "database", "components/ui"]],
  ["wiki", ["lib/*", "lib/shell", "modules", "database", "components/*", "components/ui"]],
  ["library", ["lib/*", "lib/shell", "database", "components/*", "components/ui", "ai", "wiki"]],
  [
    "import",
    ["lib/*", "lib/shell", "config", "database", "components/*", "components/ui", "library"],
  ],
  ["transcription", ["lib/*", "lib/shell", "config", "database", "ai", "import", "library"]],
  // The reader shows the knowledge made from a book beside it.
  [
    "reader",
    ["lib/*", "lib/shell", "database", "components/ui", "ai", "wiki", "library", "import"],
  ],
  // The assistant's tools read the library and capture pages through the import.
  ["assistant", ["lib/*", "lib/shell", "database", "library", "import", "reader"]],
  // The feed inbox saves entries into the library through the import, and shows them with
  // the article reader and its selection bubble.
  [
    "feeds",
    [
      "lib/*",
      "lib/shell",
      "config",
      "database",
      "components/*",
      "components/ui",
      "library",
      "import",
      "reader",
    ],
  ],
  [
    "shell",
    [
      "lib/*",
      "lib/shell",
      "config",
      "modules",
      "database",
      "components/*",
      "components/ui",
      "ai",
      "assistant",
      "wiki",
      "feeds",
      "library",
      "import",
      "reader",
    ],
  ],
  // Loaded on first use: see SEPARATE_MODULES below.
  ["retrieval", ["lib/shell", "config", "database", "shell"]],
  ["chat-import", ["lib/shell", "shell"]],
  ["module-compiler", ["shell"]],
  // Built on its own for module frames, never loaded into the app page.
  ["module-runtime", ["lib/*", "components/ui", "components/reui"]],
  ["kit-gallery", ["lib/*", "components/ui", "components/reui"]],
  // The entry (main.tsx) wires everything.
  [
    ".",
    [
      "lib/*",
      "lib/shell",
      "database",
      "components/ui",
      "ai",
      "assistant",
      "wiki",
      "library",
      "import",
      "feeds",
      "transcription",
      "shell",
      "retrieval",
      "chat-import",
      "modules",
      "module-compiler",
    ],
  ],
];

// The parts of web/src/wiki, lowest first, read as LAYERS is. A part named "root: …" is a
// group of wiki's own files, listed without their extension; a file's tests (.test,
// .harness.test) go with it.
const WIKI_LAYERS = [
  // The folder on disk, and pieces that need nothing else of wiki.
  ["root: base", [], ["wiki-folder", "history-gap", "page-state-db", "output-doc", "pointer-drag"]],
  ["page-markdown", []],
  ["page", ["root: base", "page-markdown"]],
  ["index", ["root: base", "page"]],
  // The records other features read, and the labels every view shows.
  ["root: model", ["page", "index"], ["types", "presentation", "output-citations"]],
  ["review", ["root: base", "page-markdown", "page", "index", "root: model"]],
  [
    "root: stores",
    ["root: base", "page", "index", "review"],
    ["wiki-tree-store", "wiki-index-store", "use-wiki-index", "page-operations"],
  ],
  ["map", ["page", "index", "root: model", "root: stores"]],
  ["module-view", []],
  [
    "wiki-editor",
    [
      "root: base",
      "page-markdown",
      "page",
      "index",
      "root: model",
      "review",
      "root: stores",
      "module-view",
    ],
  ],
  // An open page's edits: their rules, the page's load, edits, review binding and saving, the
  // state composing them and its label.
  [
    "root: editing",
    ["root: base", "page-markdown", "page", "review", "root: stores", "wiki-editor"],
    [
      "page-edit-rules",
      "page-load",
      "page-edits",
      "page-review-binding",
      "page-save",
      "page-edit-state",
      "SaveStateLabel",
    ],
  ],
  [
    "page-body",
    [
      "root: base",
      "page-markdown",
      "page",
      "index",
      "review",
      "root: stores",
      "wiki-editor",
      "root: editing",
    ],
  ],
  [
    "page-view",
    [
      "page",
      "index",
      "root: model",
      "root: stores",
      "map",
      "wiki-editor",
      "root: editing",
      "page-body",
    ],
  ],
  // The pages and panels other features show.
  [
    "root: pages",
    [
      "root: base",
      "page-markdown",
      "page",
      "index",
      "root: model",
      "review",
      "root: stores",
      "map",
      "wiki-editor",
      "root: editing",
      "page-body",
      "page-view",
    ],
    [
      "use-topic-materials",
      "use-folder-expansion",
      "use-materials-drag",
      "MaterialsFolderMenus",
      "MaterialRowItem",
      "MaterialsFolderTree",
      "MaterialsDialogs",
      "MaterialsPanel",
      "RelatedKnowledgePanel",
      "QuestionsBoard",
      "OutputDocumentPage",
      "use-page-books",
      "use-topic-import",
      "TopicPage",
      "e2e",
    ],
  ],
];

const LAYER_TABLES = [
  { name: "layer table", dir: SRC, where: "", layers: LAYERS },
  {
    name: "wiki layer table",
    dir: path.join(SRC, "wiki"),
    where: "In web/src/wiki, ",
    layers: WIKI_LAYERS,
  },
];

// The folders loaded on first use reach the main module only through its one export list.
// Their files named here are part of the main bundle instead.
const SEPARATE_MODULES = ["retrieval", "chat-import", "module-compiler"];
const MAIN_BUNDLE_PARTS = ["retrieval/e2e.ts", "retrieval/index-status.ts", "chat-import/e2e.ts"];
// A glob (of one file), as the rule wants exceptions to be when its zone is one.
const DOOR = "shell/shared-services.{ts,tsx}";

// A source file's ending, with its tests' suffix.
const SOURCE_END = /(\.test|\.harness\.test)?\.tsx?$/;

function glob(dir, part, files) {
  if (files) {
    const names = files.length > 1 ? `{${files.join(",")}}` : files[0];
    return path.join(dir, `${names}{,.test,.harness.test}.{ts,tsx}`);
  }
  if (part === ".") return path.join(dir, "*.{ts,tsx}");
  return path.join(dir, part.endsWith("/*") ? `${part}.{ts,tsx}` : `${part}/**`);
}

// Every folder and source file under the table's folder sits in a layer, so none escapes
// the check.
function checkCovered({ name, dir, layers }) {
  const parts = new Set(layers.map(([part]) => part));
  const grouped = new Set(layers.flatMap(([, , files = []]) => files));
  const where = (rel) => path.relative(path.dirname(WEB), path.join(dir, rel));
  for (const file of grouped)
    if (![".ts", ".tsx"].some((ext) => fs.existsSync(path.join(dir, file + ext))))
      throw new Error(`${name}: no file ${where(file)}.ts or .tsx`);
  const visit = (rel) => {
    for (const entry of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const sub = path.posix.join(rel, entry.name);
      if (entry.isDirectory()) {
        if (parts.has(sub)) continue;
        if (!parts.has(`${sub}/*`)) throw new Error(`${name}: ${where(sub)} is in no layer`);
        visit(sub);
      } else if (
        rel === "" &&
        SOURCE_END.test(entry.name) &&
        !parts.has(".") &&
        !grouped.has(entry.name.replace(SOURCE_END, ""))
      )
        throw new Error(`${name}: ${where(sub)} is in no layer`);
    }
  };
  visit("");
}

function layerZones(table) {
  const { name, dir, where, layers } = table;
  const seen = new Set();
  for (const [part, allowed] of layers) {
    for (const lower of allowed)
      if (!seen.has(lower)) throw new Error(`${name}: ${part} names ${lower} above it`);
    seen.add(part);
  }
  checkCovered(table);
  const globs = new Map(layers.map(([part, , files]) => [part, glob(dir, part, files)]));
  const nothing = `nothing of ${path.relative(path.dirname(WEB), dir)}`;
  return layers.map(([part, allowed]) => ({
    target: globs.get(part),
    from: layers
      .map(([other]) => other)
      .filter((other) => other !== part && !allowed.includes(other))
      .map((other) => globs.get(other)),
    message: `${where}${part} may import only ${allowed.join(", ") || nothing} (${name} in web/eslint.config.js).`,
  }));
}

const TS_FILES = ["web/**/*.{ts,tsx,mts}", "e2e/**/*.d.mts"];

// As the compiler's own unused checks do, a leading underscore marks a name unused on
// purpose; a property named only to leave it out of a rest copy is not unused either.
const UNUSED = {
  argsIgnorePattern: "^_",
  varsIgnorePattern: "^_",
  caughtErrorsIgnorePattern: "^_",
  ignoreRestSiblings: true,
};

export default defineConfig(
  { ignores: ["web/dist/", "web/node_modules/", "web/public/"] },
  js.configs.recommended,
  { rules: { "no-unused-vars": ["error", UNUSED] } },
  {
    files: TS_FILES,
    extends: [tseslint.configs.recommended],
    rules: { "@typescript-eslint/no-unused-vars": ["error", UNUSED] },
  },
  {
    files: ["web/**/*.{ts,tsx}"],
    extends: [reactHooks.configs.flat["recommended-latest"]],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    // Build scripts, the Vite configuration and the end-to-end tests run under Node.
    files: ["web/scripts/**", "web/vite.config.ts", "web/eslint.config.js", "e2e/**"],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // A promise nobody awaits drops its failure; these rules need the types.
    files: ["web/src/**/*.{ts,tsx}"],
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: WEB } },
    rules: {
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/no-misused-promises": "error",
    },
  },
  {
    files: ["web/src/**/*.{ts,tsx}"],
    plugins: { "import-x": importX },
    settings: {
      "import-x/resolver-next": [
        createNodeResolver({
          extensions: [".ts", ".tsx", ".js", ".mjs"],
          tsconfig: { configFile: path.join(WEB, "tsconfig.json") },
        }),
      ],
    },
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        { basePath: SRC, zones: LAYER_TABLES.flatMap(layerZones) },
      ],
      // Inside a folder too, modules form no cycle.
      "import-x/no-cycle": "error",
    },
  },
  {
    files: SEPARATE_MODULES.map((folder) => `web/src/${folder}/**`),
    ignores: [...MAIN_BUNDLE_PARTS.map((f) => `web/src/${f}`), "**/*.test.*", "**/testing/**"],
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        {
          basePath: SRC,
          zones: SEPARATE_MODULES.map((folder) => ({
            target: glob(SRC, folder),
            from: path.join(SRC, "**"),
            except: [glob(SRC, folder), path.join(SRC, DOOR)],
            message: `${folder} is loaded on its own and reaches the main module only through shell/shared-services.ts.`,
          })),
        },
      ],
    },
  },
);
