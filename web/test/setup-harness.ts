// Setup of the *.harness.test.ts(x) suites: each test file gets its own native harness in
// a fresh folder, installed as the page library's transport (see harness.ts).
import { configure } from "@testing-library/dom";
import { afterAll, beforeAll } from "vitest";
import { restartHarness, stopHarness } from "./harness";

// Every answer here crosses the native harness, the keychain daemon and SQLite; on a loaded
// machine that takes more than Testing Library's default second to show in the page.
configure({ asyncUtilTimeout: 10_000 });

beforeAll(async () => {
  await restartHarness();
});

afterAll(async () => {
  await stopHarness();
});
