import { test } from "node:test";
import assert from "node:assert/strict";
import { clearKey, lookupKey as lookup, storeKey } from "../lib/keychain.mjs";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { callInPage, invokeInPage, withApp } from "../lib/app.mjs";

const ACCOUNTS = ["deepseek", "siliconflow", "siliconflow-proxy", "dashscope", "tavily", "bocha"];

function clearKeys() {
  for (const account of ACCOUNTS) clearKey(account);
}

const onboardingShown = `return !!document.querySelector("[data-key-onboarding]")`;

// Whether this start chose to show the dialog, once it has chosen.
async function onboardingDecision(session) {
  await session.waitFor("return !!window.__vantle_e2e.keyOnboardingDecided");
  const decided = await callInPage(session, "keyOnboardingDecided");
  assert.equal(decided.ok, true, decided.error);
  return decided.value;
}
const settingsShown = `return !!document.querySelector("[data-api-key-settings]")`;
const bodyHas = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

// Clicks the enabled button whose text is exactly `name`, inside `scope`.
async function clickButton(session, name, scope = "body") {
  await session.waitFor(`
    const button = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})]
      .find((e) => e.textContent.trim() === ${JSON.stringify(name)} && !e.disabled);
    if (!button) return false;
    document.querySelectorAll("[data-e2e-target]").forEach((e) => e.removeAttribute("data-e2e-target"));
    button.setAttribute("data-e2e-target", "");
    return true;`);
  await session.elementClick(await session.findElement("[data-e2e-target]"));
}

const fieldValues = `return ["deepseek", "siliconflow", "dashscope", "tavily", "bocha"].map((p) => document.getElementById(p + "-api-key")?.value ?? null)`;

test("onboarding leads to the settings dialog, which stores keys in the keychain and clears them", async (t) => {
  clearKeys();
  t.after(clearKeys);
  await withApp(
    t,
    async ({ session }) => {
      await session.waitFor(onboardingShown);
      assert.ok(await session.execute(bodyHas("先填两把 key")));
      await clickButton(session, "去设置", "[data-key-onboarding]");
      await session.waitFor(settingsShown);
      await session.waitFor(`return !document.querySelector("[data-key-onboarding]")`);
      assert.equal(
        await session.execute(`return localStorage.getItem("vantle.onboarding.keys.seen")`),
        "1",
      );

      await session.elementSendKeys(
        await session.findElement("#deepseek-api-key"),
        "  sk-e2e-ds  ",
      );
      await session.elementSendKeys(await session.findElement("#tavily-api-key"), "tvly-e2e");
      await clickButton(session, "保存", "[data-api-key-settings]");
      await session.waitFor(bodyHas("API Key 已保存"));
      await session.waitFor(`return !document.querySelector("[data-api-key-settings]")`);
      assert.equal(lookup("deepseek"), "sk-e2e-ds");
      assert.equal(lookup("tavily"), "tvly-e2e");
      assert.equal(lookup("bocha"), null);

      // The sidebar's settings entry opens it again with the stored keys.
      await clickButton(session, "设置", '[data-slot="sidebar"]');
      await session.waitFor(
        `return document.getElementById("deepseek-api-key")?.value === "sk-e2e-ds"`,
      );
      assert.deepEqual(await session.execute(fieldValues), ["sk-e2e-ds", "", "", "tvly-e2e", ""]);
      // Select all and delete as a user would (a WebDriver clear does not reach React).
      for (const id of ["#deepseek-api-key", "#tavily-api-key"])
        await session.elementSendKeys(await session.findElement(id), "\uE009a\uE009\uE003");
      assert.deepEqual(await session.execute(fieldValues), ["", "", "", "", ""]);
      await clickButton(session, "保存", "[data-api-key-settings]");
      await session.waitFor(`return !document.querySelector("[data-api-key-settings]")`);
      assert.equal(lookup("deepseek"), null);
      assert.equal(lookup("tavily"), null);
    },
    { keyOnboarding: true },
  );
});

test("the connection panel shows the loopback server's information or why it has none", async (t) => {
  await withApp(t, async ({ session }) => {
    await clickButton(session, "设置", '[data-slot="sidebar"]');
    await session.waitFor(
      `return !document.querySelector("[data-connection-info]")?.innerText.includes("读取中")`,
    );
    const text = await session.execute(
      `return document.querySelector("[data-connection-info]").innerText`,
    );
    const answer = await invokeInPage(session, "get_extension_import_token");
    if (answer.ok) {
      const { token, port } = JSON.parse(answer.value);
      assert.ok(text.includes(`:${port} ${token.slice(0, 8)}……`), text);
    } else {
      assert.ok(text.includes(`连接信息不可用：${answer.error}`), text);
    }
  });
});

test("onboarding shows once per device, and never while a main key is stored", async (t) => {
  clearKeys();
  t.after(clearKeys);
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-onboarding-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  await withApp(
    t,
    async ({ session }) => {
      await session.waitFor(onboardingShown);
      await clickButton(session, "稍后", "[data-key-onboarding]");
      await session.waitFor(`return !document.querySelector("[data-key-onboarding]")`);
    },
    { home, keyOnboarding: true },
  );
  await withApp(
    t,
    async ({ session }) => {
      assert.equal(await onboardingDecision(session), false);
      assert.equal(await session.execute(onboardingShown), false);
      assert.equal(
        await session.execute(`return localStorage.getItem("vantle.onboarding.keys.seen")`),
        "1",
      );
    },
    { home, keyOnboarding: true },
  );

  storeKey("deepseek", "sk-stored");
  await withApp(
    t,
    async ({ session }) => {
      assert.equal(await onboardingDecision(session), false);
      assert.equal(await session.execute(onboardingShown), false);
      assert.equal(
        await session.execute(`return localStorage.getItem("vantle.onboarding.keys.seen")`),
        null,
      );
    },
    { keyOnboarding: true },
  );
});
