// Turns a React module's TSX source into the script and the style sheet its frame runs. Loaded
// into the app page on first use; nothing here runs the module's code.
import { transform } from "sucrase";
import { compile } from "tailwindcss";
import preflight from "tailwindcss/preflight.css?raw";
import defaultTheme from "tailwindcss/theme.css?raw";
import { MODULE_SOURCE_LIMIT_BYTES } from "@/shell/shared-services";

const KIT_FILES = [
  "reui/timeline",
  ...[
    "alert-dialog",
    "attachment",
    "badge",
    "book",
    "breadcrumb",
    "button",
    "card",
    "collapsible",
    "command",
    "context-menu",
    "dialog",
    "dropdown-menu",
    "input",
    "popover",
    "progress",
    "scroll-area",
    "select",
    "separator",
    "sheet",
    "sidebar",
    "skeleton",
    "sonner",
    "switch",
    "tooltip",
  ].map((name) => `ui/${name}`),
];

// The kit's sources as text (every token in them is a class-name candidate), under the
// keys "../ui/<name>.tsx" and "../reui/timeline.tsx".
const kitFiles = import.meta.glob<string>("../components/{ui,reui}/*.tsx", {
  query: "?raw",
  import: "default",
  eager: true,
});
export const kitSourceTexts: Record<string, string> = Object.fromEntries(
  KIT_FILES.map((file) => [`../${file}.tsx`, kitFiles[`../components/${file}.tsx`] ?? ""]),
);

// The glob names one file of the source tree, so it always finds it.
const appStylesheet = Object.values(
  import.meta.glob<string>("../index.css", { query: "?raw", import: "default", eager: true }),
)[0]!;

// The first block that begins with the given opening, up to its matching brace.
function firstBlock(css: string, opening: string): string {
  const start = css.indexOf(opening);
  if (start < 0) return "";
  let depth = 0;
  for (let i = css.indexOf("{", start); i < css.length; i++) {
    if (css[i] === "{") depth++;
    else if (css[i] === "}" && --depth === 0) return css.slice(start, i + 1);
  }
  return "";
}

const BODY_RULE =
  "body{padding:16px;background:var(--background);color:var(--foreground);font-family:ui-sans-serif,system-ui,sans-serif}";

const tokens = (text: string) => text.split(/[\s"'`]+/).filter(Boolean);

async function styleSheet(source: string): Promise<string> {
  const input = [
    defaultTheme,
    preflight,
    firstBlock(appStylesheet, "@theme inline"),
    firstBlock(appStylesheet, ":root"),
    "@tailwind utilities;",
  ].join("\n");
  const compiler = await compile(input);
  const candidates = new Set<string>(tokens(source));
  for (const text of Object.values(kitSourceTexts)) for (const t of tokens(text)) candidates.add(t);
  return `${compiler.build([...candidates])}\n${BODY_RULE}`;
}

// The transformed module runs as the body of a function given its record, its exports and
// the runtime's require; what it throws reaches the frame's error handler.
function wrap(code: string): string {
  return (
    "(function(){try{var module={exports:{}};" +
    `(function(module,exports,require){${code}\n})(module,module.exports,ReadingReactRuntime.requireModule);` +
    "ReadingReactRuntime.renderModule(module.exports);}catch(e){" +
    'window.dispatchEvent(new ErrorEvent("error",{message:e instanceof Error?e.message:String(e),error:e}));}})();'
  );
}

export async function compileReactModule(source: string): Promise<{ code: string; css: string }> {
  if (new TextEncoder().encode(source).length > MODULE_SOURCE_LIMIT_BYTES)
    throw new Error("模块代码最多 512 KB");
  const { code } = transform(source, {
    transforms: ["typescript", "jsx", "imports"],
    jsxRuntime: "automatic",
    production: true,
    keepUnusedImports: true,
    filePath: "自定义模块.tsx",
  });
  return { code: wrap(code), css: await styleSheet(source) };
}
