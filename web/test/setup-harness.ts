// Setup of the *.harness.test.ts(x) suites: each test file gets its own native harness in
// a fresh folder, installed as the page library's transport (see harness.ts).
import { afterAll, beforeAll } from "vitest";
import { restartHarness, stopHarness } from "./harness";

beforeAll(async () => {
  await restartHarness();
});

afterAll(async () => {
  await stopHarness();
});
