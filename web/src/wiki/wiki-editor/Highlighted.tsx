// A title with every case-insensitive occurrence of the query marked.
export function Highlighted({ text, query }: { text: string; query: string }) {
  const q = query.trim().toLowerCase();
  if (q === "") return <>{text}</>;
  const lower = text.toLowerCase();
  const parts: React.ReactNode[] = [];
  let at = 0;
  for (let hit = lower.indexOf(q); hit >= 0; hit = lower.indexOf(q, hit + q.length)) {
    if (hit > at) parts.push(text.slice(at, hit));
    parts.push(
      <mark key={hit} className="rounded-sm bg-warning/30 text-inherit">
        {text.slice(hit, hit + q.length)}
      </mark>,
    );
    at = hit + q.length;
  }
  if (at < text.length) parts.push(text.slice(at));
  return <>{parts}</>;
}
