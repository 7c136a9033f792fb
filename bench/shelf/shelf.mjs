// The shelf as the user waits for it, in the real app: the time from choosing the shelf
// until its cards show, for 10 and 1,000 books and for 1,000 books with covers (data-URL
// PNGs of about 86 KB, as imports store them); the time to show it again after another
// tab; and the web process's memory with the shelf on show. Each run starts a fresh app;
// the sizes take turns going first.
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { deflateSync, crc32 } from "node:zlib";
import { startApp } from "../../e2e/lib/app.mjs";
import { RUNS, describe, median, summary } from "../lib/timing.mjs";

// A noise PNG of 160 x 180 pixels: it does not compress, so it is about 86 KB.
function noisePng() {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "ascii");
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const [w, h] = [160, 180];
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const raw = Buffer.alloc((w * 3 + 1) * h);
  randomBytes(raw.length).copy(raw);
  for (let y = 0; y < h; y++) raw[y * (w * 3 + 1)] = 0;
  const png = Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 0 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${png.toString("base64")}`;
}

// Clicks a sidebar or section button by its text and waits until `ready` holds; answers the
// milliseconds in between, measured in the page.
const showAndTime = `const [name, want, done] = arguments;
  const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
  if (!button) return done({ error: "no button " + name });
  const t0 = performance.now();
  button.click();
  const ready = () => document.querySelectorAll('section[aria-label="书架"]:not([hidden] *) button[aria-label^="阅读："]').length >= want;
  const tick = () => ready() ? requestAnimationFrame(() => done({ ms: performance.now() - t0 })) : requestAnimationFrame(tick);
  tick();`;

const clickNamed = `const named = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
  const click = (name) => named(name).click()`;

function webProcessRss() {
  // The app's web process: a WebKitWebProcess below the driver's vantle child.
  const ps = spawnSync("ps", ["-eo", "pid=,comm="], { encoding: "utf8" }).stdout;
  const pids = ps
    .split("\n")
    .map((l) => l.trim().split(/\s+/))
    .filter(([, comm]) => comm === "WebKitWebProces")
    .map(([pid]) => Number(pid));
  let rss = 0;
  for (const pid of pids) {
    try {
      const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (m) rss = Math.max(rss, Number(m[1]));
    } catch {
      /* gone */
    }
  }
  return rss / 1024;
}

async function oneRun(books, cover) {
  const app = await startApp();
  try {
    const { session } = app;
    const seeded = await session.executeAsync(
      `const [n, cover, done] = arguments;
       (async () => {
         const db = await window.__vantle_e2e.getDatabase();
         await db.execute("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < $1) " +
           "INSERT INTO books (id, file_path, title, author, format, cover_data, created_at, first_opened_at) " +
           "SELECT printf('book-%05d', i), printf('/books/%05d.epub', i), '书名 ' || i, 'Author', 'epub', $2, 1700000000000 + i, 1 FROM r", [n, cover]);
         return (await db.select("SELECT count(*) AS n FROM books"))[0].n;
       })().then(done, (e) => done(String(e)));`,
      books,
      cover,
    );
    if (seeded !== books) throw new Error(`seeding failed: ${seeded}`);
    // A fresh page, so the shelf has not been read yet; another tab is on show.
    await session.execute("window.__benchReload = true; location.reload(); return null;");
    await session.waitFor(
      "return !window.__benchReload && !!window.__vantle_e2e && document.getElementById('app-page-panel')?.childElementCount > 0",
    );
    await session.execute(`${clickNamed}; click("主题"); return null;`);
    await session.execute(`${clickNamed}; if (!named("书架")) click("资料库"); return null;`);
    await new Promise((r) => setTimeout(r, 500));
    const want = Math.min(books, 10);
    const first = await session.executeAsync(showAndTime, "书架", want);
    if (first.error) throw new Error(first.error);
    await new Promise((r) => setTimeout(r, 1000));
    const rss = webProcessRss();
    await session.execute(`${clickNamed}; click("主题"); return null;`);
    await new Promise((r) => setTimeout(r, 300));
    const again = await session.executeAsync(showAndTime, "书架", want);
    if (again.error) throw new Error(again.error);
    return { first: first.ms, again: again.ms, rss };
  } finally {
    await app.stop();
  }
}

const cover = noisePng();
const sides = [
  ["10 books", 10, null],
  ["1,000 books", 1000, null],
  ["1,000 books with covers", 1000, cover],
];
const results = new Map(sides.map(([name]) => [name, { first: [], again: [], rss: [] }]));
for (let run = 0; run < RUNS; run++) {
  const order = run % 2 === 0 ? sides : [...sides].reverse();
  for (const [name, books, c] of order) {
    const r = await oneRun(books, c);
    const into = results.get(name);
    into.first.push(r.first);
    into.again.push(r.again);
    into.rss.push(r.rss);
  }
}
for (const [name, r] of results)
  console.log(
    `${name}: first ${describe(r.first)}; again ${describe(r.again)}; web process ${median(r.rss).toFixed(0)} MB`,
  );
const ten = results.get("10 books");
const thousand = results.get("1,000 books");
const covered = results.get("1,000 books with covers");
summary(
  "shelf 1,000 books first shown",
  "10 books",
  median(thousand.first) / median(ten.first),
  "<= 1.5",
);
summary(
  "shelf 1,000 books shown again",
  "its first showing",
  median(thousand.again) / median(thousand.first),
  "<= 0.2",
);
summary("web process, 1,000 books", "10 books", median(thousand.rss) / median(ten.rss), "<= 1.2");
summary(
  "shelf 1,000 books with covers",
  "without covers",
  median(covered.first) / median(thousand.first),
  "<= 2",
);
