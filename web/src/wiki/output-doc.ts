// Output documents live directly in the folder "输出" and open in their own page. The
// application never makes one itself.
export function isOutputDocRel(rel: string): boolean {
  if (!rel.startsWith("输出/")) return false;
  const name = rel.slice("输出/".length);
  return !name.includes("/") && name.toLowerCase().endsWith(".md");
}

export const outputDocRel = (title: string) => `输出/${title}.md`;
