// Knowledge-base pages as the application and the outside agent write them, generated
// from a fixed seed: headings, running text in Chinese and English with emphasis, links and
// formulas, lists with block ids, tasks, tables, code, quotes, containers and HTML.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const words = [
  "利率",
  "通胀",
  "央行",
  "货币政策",
  "债券收益率",
  "market",
  "policy",
  "yield curve",
  "预期",
  "流动性",
];

export function pageWriter(seed) {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const id = () =>
    Math.floor(next() * 36 ** 6)
      .toString(36)
      .padStart(6, "0");
  const sentence = () => {
    const parts = [];
    for (let i = 0; i < 6; i++) {
      const w = pick(words);
      const r = next();
      if (r < 0.12) parts.push(`**${w}**`);
      else if (r < 0.2) parts.push(`*${w}*`);
      else if (r < 0.28) parts.push(`[[concepts/${w}]]`);
      else if (r < 0.32) parts.push(`[[${w}#^${id()}|${w}]]`);
      else if (r < 0.36) parts.push(`\`${w}\``);
      else if (r < 0.4) parts.push(`$r_${i}$`);
      else if (r < 0.43) parts.push(`[${w}](https://example.com/${i})`);
      else parts.push(w);
    }
    return `${parts.join("，")}。`;
  };
  const blocks = [
    () => `## ${pick(words)}的${pick(words)} ^${id()}`,
    () => `${sentence()}${sentence()}`,
    () => `${sentence()}\n${sentence()} ^${id()}`,
    () => `- ${sentence()} ^${id()}\n- ${sentence()}\n  - ${sentence()}`,
    () => `- [ ] ${sentence()}\n- [x] ${sentence()}`,
    () => `1. ${sentence()}\n2. ${sentence()}`,
    () =>
      `| 指标 | 数值 | 说明 |\n|---|---:|:---:|\n| ${pick(words)} | ${next().toFixed(3)} | ${sentence()} |\n| ${pick(words)} | ${next().toFixed(3)} | ${pick(words)} |`,
    () => "```python\nrate = base + spread\nprint(rate)\n```",
    () => `> ${sentence()}\n>\n> ${sentence()}`,
    () => `:::note\n${sentence()}\n:::`,
    () => `:::grid{cols=2}\n:::card\n${sentence()}\n:::\n:::card\n${sentence()}\n:::\n:::`,
    () => "$$\nr = r^* + \\phi(\\pi - \\pi^*)\n$$",
    () => `<details>\n<summary>${pick(words)}</summary>\n\n${sentence()}\n\n</details>`,
  ];
  // Two lists in a row would be one list in Markdown, so a list never follows a list.
  let lastWasList = false;
  const block = () => {
    for (;;) {
      const text = pick(blocks)();
      const isList = /^(?:- |1\. )/.test(text);
      if (isList && lastWasList) continue;
      lastWasList = isList;
      return text;
    }
  };
  return { next, block };
}

export function bigPage(bytes) {
  const writer = pageWriter(1);
  const parts = ["---\nstatus: 部分回答\ncreated_at: 2024-05-01\n---\n\n# 理解利率"];
  let size = parts[0].length;
  while (size < bytes) {
    const block = writer.block();
    parts.push(block);
    size += Buffer.byteLength(block) + 2;
  }
  return `${parts.join("\n\n")}\n`;
}

export function smallPages(count) {
  const writer = pageWriter(2);
  return Array.from({ length: count }, (_, i) => {
    const blocks = Array.from({ length: 4 + Math.floor(writer.next() * 5) }, () => writer.block());
    return `---\nstatus: 未解答\ncreated_at: 2024-05-01\nbook_ids: [b${i}]\n---\n\n# 问题 ${i}\n\n${blocks.join("\n\n")}\n`;
  });
}
