import { describe, expect, test } from "vitest";
import { compileReactModule, kitSourceTexts } from "./compile-react-module";

describe("compileReactModule", () => {
  test.each([
    ["a source over 512 KB", `// ${"中".repeat(174_762)}`, "模块代码最多 512 KB"],
    ["an unclosed element", "export default () => <div>", /Unexpected token|Unterminated/],
    ["a stray brace", "export function Pattern() { return 1; }}", /Unexpected token/],
  ])("%s is refused", async (_name, source, message) => {
    await expect(compileReactModule(source)).rejects.toThrow(message);
  });

  test("types go, JSX calls the automatic runtime and every import stays, used or not", async () => {
    const { code } = await compileReactModule(
      'import { Switch } from "@/components/ui/switch";\nimport { Button } from "@/components/ui/button";\n' +
        "type P = { n: number };\nexport function Demo({ n }: P) { return <Button>{n}</Button>; }\n",
    );
    expect(code).toMatch(/require\(['"]@\/components\/ui\/switch['"]\)/);
    expect(code).toMatch(/require\(['"]react\/jsx-runtime['"]\)/);
    expect(code).not.toMatch(/type P|: P\b/);
    expect(code).toContain("ReadingReactRuntime.renderModule(module.exports)");
  });

  test("the style sheet holds what the kit and the module name, and nothing built at run time", async () => {
    const { css } = await compileReactModule(
      'const tone = "amber";\nexport default () => <p className={"text-" + tone + "-600 bg-fuchsia-300"}>x</p>;\n',
    );
    expect(css).toContain(".bg-fuchsia-300");
    expect(css).not.toContain(".text-amber-600");
    // A class of the switch, which modules cannot import, is still there.
    expect(kitSourceTexts["../ui/switch.tsx"]).toContain("data-slot");
    expect(css).toContain("--background:");
    expect(css.endsWith("font-family:ui-sans-serif,system-ui,sans-serif}")).toBe(true);
  });

  test("the compiler carries the 25 kit sources", () => {
    const files = Object.keys(kitSourceTexts);
    expect(files).toHaveLength(25);
    expect(files).toContain("../reui/timeline.tsx");
    expect(Object.values(kitSourceTexts).every((text) => text.length > 0)).toBe(true);
  });
});
