// Unmounts what each test rendered (Testing Library cleans up by itself only with global hooks).
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// A wait for what the page shows ends as soon as it shows; on a loaded machine rendering a
// large component can take longer than Testing Library's default second.
configure({ asyncUtilTimeout: 5_000 });

afterEach(() => cleanup());
