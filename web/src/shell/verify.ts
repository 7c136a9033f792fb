// Diagnostic hooks kept in the shipped page: a list of the page's script errors and a small
// self-check that outside tooling can run. Nothing in the application reads them.

export interface VerifyCheck {
  rule: string;
  status: "ok" | "fail";
  detail: string | null;
}

export type VerifyResult =
  | { verdict: "BLOCKED"; reason: string }
  | {
      scenarioId: string;
      verdict: "PASS" | "FAIL";
      checks: VerifyCheck[];
      state: Record<string, string>;
    };

interface Scenario {
  id: string;
  description: string;
  probe: boolean;
}

interface Rule {
  description: string;
  appliesTo(scenarioId: string): boolean;
  // A failure text, or null when the rule holds.
  check(state: Record<string, string>): string | null;
}

declare global {
  interface Window {
    __autotest_errors?: string[];
    __verify?: {
      version: string;
      manifest(): Scenario[];
      run(id: string): Promise<VerifyResult>;
      runAll(): Promise<VerifyResult[]>;
    };
  }
}

const SCENARIOS: Scenario[] = [
  { id: "bookshelf-loads", description: "书架页面加载并显示导入入口", probe: false },
  { id: "no-js-errors", description: "页面运行期间没有脚本错误", probe: true },
];

const RULES: Rule[] = [
  {
    description: "页面有可见内容",
    appliesTo: () => true,
    check: (s) => (s["has-content"] === "true" ? null : "页面内容为空"),
  },
  {
    description: "书架可见",
    appliesTo: (id) => id === "bookshelf-loads",
    check: (s) => (s["has-bookshelf"] === "true" ? null : "未找到书架"),
  },
  {
    description: "导入按钮可见",
    appliesTo: (id) => id === "bookshelf-loads",
    check: (s) => (s["has-import-btn"] === "true" ? null : "未找到导入按钮"),
  },
  {
    description: "没有脚本错误",
    appliesTo: (id) => id === "no-js-errors",
    check: (s) => (s["js-errors"] === "0" ? null : `发现 ${s["js-errors"]} 个脚本错误`),
  },
];

function snapshot(errors: string[]): Record<string, string> {
  const text = document.body?.innerText ?? "";
  // The shelf's own heading and button say "书架" and "导入", and the sidebar says "书架" on
  // every page, so the shelf is found by its section rather than by words in the body text.
  const shelf = document.querySelector('section[aria-label="书架"]');
  const state: Record<string, string> = {
    "has-content": String(text.trim() !== ""),
    "has-bookshelf": String(shelf !== null),
    "has-import-btn": String(
      shelf !== null &&
        Array.from(shelf.querySelectorAll("button")).some((b) =>
          b.textContent?.trim().startsWith("导入"),
        ),
    ),
    "js-errors": String(errors.length),
    url: location.pathname,
  };
  const unit = document.querySelector("[data-state-unit]");
  if (unit) {
    for (const attr of Array.from(unit.attributes)) {
      if (attr.name.startsWith("data-state-"))
        state[attr.name.slice("data-state-".length)] = attr.value;
    }
  }
  return state;
}

// Step 1 of the page's start: the error list and its two listeners.
export function installErrorList(): string[] {
  const errors: string[] = [];
  window.__autotest_errors = errors;
  window.addEventListener("error", (e) => errors.push(e.message));
  window.addEventListener("unhandledrejection", (e) => errors.push(String(e.reason)));
  return errors;
}

// Step 2: the verifier over the built-in scenarios.
export function installVerifier(errors: string[]): void {
  async function run(id: string): Promise<VerifyResult> {
    if (!SCENARIOS.some((s) => s.id === id)) return { verdict: "BLOCKED", reason: "场景不存在" };
    await new Promise((r) => setTimeout(r, 200));
    const state = snapshot(errors);
    const checks = RULES.filter((r) => r.appliesTo(id)).map((r): VerifyCheck => {
      const detail = r.check(state);
      return { rule: r.description, status: detail === null ? "ok" : "fail", detail };
    });
    const verdict = checks.some((c) => c.status === "fail") ? "FAIL" : "PASS";
    return { scenarioId: id, verdict, checks, state };
  }
  window.__verify = {
    version: "1.0",
    manifest: () => SCENARIOS.map(({ id, description, probe }) => ({ id, description, probe })),
    run,
    async runAll() {
      const results: VerifyResult[] = [];
      for (const s of SCENARIOS) results.push(await run(s.id));
      return results;
    },
  };
  console.log("[AutoTest] window.__verify 就绪 v1.0，场景数:", SCENARIOS.length);
}
