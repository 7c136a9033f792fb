// Writes src/lib/shell/commands.generated.ts from the native command table
// (src/app/command_table.json): the command names, each one's argument and answer types, and
// a check of each answer. The module is committed rather than made by the build, so the
// front end's type check, lint and tests need neither a native build nor this step; `make
// check` runs this with --check, which fails when the committed module is not what the table
// gives. Usage (inside web/): node scripts/gen-command-table.mjs [--check]
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import * as prettier from "prettier";

const web = path.resolve(import.meta.dirname, "..");
const tablePath = path.join(web, "..", "src", "app", "command_table.json");
const outPath = path.join(web, "src", "lib", "shell", "commands.generated.ts");

const PRIMITIVES = {
  string: { ts: "string", check: "string" },
  number: { ts: "number", check: "number" },
  integer: { ts: "number", check: "integer" },
  boolean: { ts: "boolean", check: "boolean" },
  null: { ts: "null", check: "nothing" },
  unknown: { ts: "unknown", check: "anything" },
};

function fail(message) {
  console.error(`gen-command-table: ${message}`);
  process.exit(1);
}

// A type as written in the table: a string in the small type language, or an object of fields.
function parse(type, where) {
  if (typeof type === "object" && type !== null && !Array.isArray(type)) {
    return {
      kind: "object",
      fields: Object.entries(type).map(([key, field]) => ({
        name: key.replace(/\?$/, ""),
        optional: key.endsWith("?"),
        type: parse(field, `${where}.${key}`),
      })),
    };
  }
  if (typeof type !== "string") fail(`${where}: a type is a string or an object`);
  let pos = 0;
  const text = type.replace(/\s+/g, "");
  const union = () => {
    const alternatives = [postfix()];
    while (text[pos] === "|") {
      pos++;
      alternatives.push(postfix());
    }
    return alternatives.length === 1 ? alternatives[0] : { kind: "union", alternatives };
  };
  const postfix = () => {
    let node = atom();
    while (text.startsWith("[]", pos)) {
      pos += 2;
      node = { kind: "array", item: node };
    }
    return node;
  };
  const atom = () => {
    if (text[pos] === "(") {
      pos++;
      const inner = union();
      if (text[pos] !== ")") fail(`${where}: missing ) in ${type}`);
      pos++;
      return inner;
    }
    const name = /^[A-Za-z_][A-Za-z0-9_]*/.exec(text.slice(pos))?.[0];
    if (!name) fail(`${where}: cannot read ${type}`);
    pos += name.length;
    return name in PRIMITIVES ? { kind: "primitive", name } : { kind: "named", name };
  };
  const node = union();
  if (pos !== text.length) fail(`${where}: cannot read ${type}`);
  return node;
}

const table = JSON.parse(readFileSync(tablePath, "utf8"));
const types = new Map(Object.entries(table.types).map(([name, t]) => [name, parse(t, name)]));
const commands = Object.entries(table.commands).map(([name, c]) => ({
  name,
  args: parse(c.args, `${name}.args`),
  answer: parse(c.answer, `${name}.answer`),
}));
for (const c of commands)
  if (c.args.kind !== "object") fail(`${c.name}: the arguments are an object of fields`);

function namesIn(node, out = new Set()) {
  if (node.kind === "named") {
    if (!types.has(node.name)) fail(`unknown type ${node.name}`);
    out.add(node.name);
  } else if (node.kind === "array") namesIn(node.item, out);
  else if (node.kind === "union") node.alternatives.forEach((a) => namesIn(a, out));
  else if (node.kind === "object") node.fields.forEach((f) => namesIn(f.type, out));
  return out;
}

// Named types in an order where each comes after those it uses.
const ordered = [];
const visiting = new Set();
function visit(name) {
  if (ordered.includes(name)) return;
  if (visiting.has(name)) fail(`type ${name} refers to itself`);
  visiting.add(name);
  for (const used of namesIn(types.get(name))) visit(used);
  ordered.push(name);
}
[...types.keys()].forEach(visit);

// Only the types some answer holds get a check of their own.
const answered = new Set();
const addAnswered = (name) => {
  if (answered.has(name)) return;
  answered.add(name);
  namesIn(types.get(name)).forEach(addAnswered);
};
commands.forEach((c) => namesIn(c.answer).forEach(addAnswered));

function tsType(node) {
  switch (node.kind) {
    case "primitive":
      return PRIMITIVES[node.name].ts;
    case "named":
      return node.name;
    case "array": {
      const item = tsType(node.item);
      return node.item.kind === "union" ? `(${item})[]` : `${item}[]`;
    }
    case "union":
      return node.alternatives.map(tsType).join(" | ");
    case "object":
      if (node.fields.length === 0) return "Record<string, never>";
      return `{ ${node.fields
        .map((f) => `${JSON.stringify(f.name)}${f.optional ? "?" : ""}: ${tsType(f.type)}`)
        .join("; ")} }`;
  }
}

// The pieces of answer-check.ts the checks use, for the module's import.
const pieces = new Set();
function checkOf(node) {
  switch (node.kind) {
    case "primitive":
      pieces.add(PRIMITIVES[node.name].check);
      return PRIMITIVES[node.name].check;
    case "named":
      return `check${node.name}`;
    case "array":
      pieces.add("arrayOf");
      return `arrayOf(${checkOf(node.item)})`;
    case "union":
      pieces.add("oneOf");
      return `oneOf(${node.alternatives.map(checkOf).join(", ")})`;
    case "object": {
      pieces.add("object");
      const fields = node.fields.map((f) => `${JSON.stringify(f.name)}: ${checkOf(f.type)}`);
      const optional = node.fields.filter((f) => f.optional).map((f) => JSON.stringify(f.name));
      return `object({ ${fields.join(", ")} }${optional.length ? `, [${optional.join(", ")}]` : ""})`;
    }
  }
}

const checks = `${ordered
  .filter((name) => answered.has(name))
  .map((name) => `const check${name}: Check = ${checkOf(types.get(name))};`)
  .join("\n")}

export const answerChecks: { readonly [C in CommandName]: Check } = {
${commands.map((c) => `  ${c.name}: ${checkOf(c.answer)},`).join("\n")}
};
`;

const source = `// Generated from src/app/command_table.json by web/scripts/gen-command-table.mjs; edit the
// table and run the script instead of editing this file.
import { ${[...pieces].sort().join(", ")}, type Check } from "./answer-check";

${ordered.map((name) => `export type ${name} = ${tsType(types.get(name))};`).join("\n")}

export interface CommandArgs {
${commands.map((c) => `  ${c.name}: ${tsType(c.args)};`).join("\n")}
}

export interface CommandAnswers {
${commands.map((c) => `  ${c.name}: ${tsType(c.answer)};`).join("\n")}
}

export type CommandName = keyof CommandArgs;

${checks}`;

const options = await prettier.resolveConfig(outPath);
const formatted = await prettier.format(source, { ...options, filepath: outPath });
if (process.argv.includes("--check")) {
  let current = "";
  try {
    current = readFileSync(outPath, "utf8");
  } catch {
    // A missing module is out of date as well.
  }
  if (current !== formatted)
    fail(
      `${path.relative(process.cwd(), outPath)} is not what src/app/command_table.json gives: run node web/scripts/gen-command-table.mjs`,
    );
} else {
  writeFileSync(outPath, formatted);
}
