// A small W3C WebDriver client over fetch, enough to drive WebKitWebDriver.
export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? JSON.stringify(value)}`);
    this.value = value;
  }
}

// WebDriver's codes for the special keys the tests press.
export const Keys = {
  control: "\uE009",
  shift: "\uE008",
  escape: "\uE00C",
  enter: "\uE007",
  backspace: "\uE003",
};

function elementId(element) {
  return element["element-6066-11e4-a52f-4a2e6c2e55ae"] ?? Object.values(element)[0];
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async request(method, path, body, timeoutMs = 30000) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await res.json();
    if (!res.ok) throw new WebDriverError(res.status, json.value);
    return json.value;
  }

  title() {
    return this.request("GET", "/title");
  }
  url() {
    return this.request("GET", "/url");
  }
  // Later scripts run in this frame element of the current page; null goes back to the top.
  switchToFrame(element) {
    return this.request("POST", "/frame", { id: element });
  }
  execute(script, ...args) {
    return this.request("POST", "/execute/sync", { script, args });
  }
  // The script's last argument is the callback that ends it.
  executeAsync(script, ...args) {
    return this.request("POST", "/execute/async", { script, args });
  }
  async screenshot() {
    return Buffer.from(await this.request("GET", "/screenshot"), "base64");
  }
  findElement(css) {
    return this.request("POST", "/element", { using: "css selector", value: css });
  }
  elementClick(element) {
    return this.request("POST", `/element/${elementId(element)}/click`, {});
  }
  // Types the text into the element as key presses (WebDriver's key codes for special keys).
  elementSendKeys(element, text) {
    return this.request("POST", `/element/${elementId(element)}/value`, { text });
  }

  // Real key presses through the driver: the keys go down in order and come up in reverse,
  // so pressKeys(Keys.control, "b") is Ctrl+B.
  pressKeys(...keys) {
    return this.request("POST", "/actions", {
      actions: [
        {
          type: "key",
          id: "keyboard",
          actions: [
            ...keys.map((value) => ({ type: "keyDown", value })),
            ...keys.toReversed().map((value) => ({ type: "keyUp", value })),
          ],
        },
      ],
    });
  }
  setWindowSize(width, height) {
    return this.request("POST", "/window/rect", { width, height });
  }
  // W3C actions: input sources, each with its ticks ({type: "pointer", id, parameters,
  // actions: [...]} or {type: "key", id, actions: [...]}); released afterwards.
  async performActions(actions) {
    await this.request("POST", "/actions", { actions });
    await this.request("DELETE", "/actions");
  }
  // A real mouse press at one point of the viewport (CSS pixels), into whatever frame is
  // there, released at another after moving there over the given time.
  mousePress([x1, y1], [x2, y2] = [x1, y1], moveMs = 0) {
    const at = (x, y, duration) => ({
      type: "pointerMove",
      x: Math.round(x),
      y: Math.round(y),
      origin: "viewport",
      duration,
    });
    return this.performActions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          at(x1, y1, 0),
          { type: "pointerDown", button: 0 },
          ...(moveMs || x2 !== x1 || y2 !== y1 ? [at(x2, y2, moveMs)] : []),
          { type: "pointerUp", button: 0 },
        ],
      },
    ]);
  }
  clickAt(x, y) {
    return this.mousePress([x, y]);
  }
  // Two presses in place, as a double click selects a word.
  doubleClickAt(x, y) {
    const press = [
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    return this.performActions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" },
          ...press,
          ...press,
        ],
      },
    ]);
  }
  // Presses the mouse at one point and releases it at another, as a drag selects text.
  dragFromTo(x1, y1, x2, y2) {
    return this.mousePress([x1, y1], [x2, y2], 200);
  }

  async waitFor(predicateScript, { timeoutMs = 15000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      let value;
      try {
        value = await this.execute(predicateScript);
      } catch (e) {
        // A poll that meets the page while it unloads (a reload under way) asks again.
        if (!(e instanceof WebDriverError && e.value?.error === "no such frame")) throw e;
      }
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${predicateScript}`);
      await new Promise((r) => setTimeout(r, intervalMs));
    }
  }
  async delete() {
    try {
      await this.request("DELETE", "", undefined, 10000);
    } catch {
      // the app may already be gone
    }
  }
}

export async function newSession(base, capabilities, timeoutMs = 60000) {
  const res = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json();
  if (!res.ok) throw new WebDriverError(res.status, json.value);
  return new Session(base, json.value.sessionId);
}
