// The samples "填入示例" puts into the code editor, one per format.
export const HTML_SAMPLE = `<!doctype html>
<html>
<head>
<style>
  body { font: 15px system-ui, sans-serif; padding: 20px; }
  h3 { margin: 0 0 6px; }
  p { margin: 0 0 14px; color: #666; }
  .row { display: flex; align-items: center; gap: 12px; }
  button { border: 1px solid #ccc; border-radius: 8px; background: #fff; padding: 4px 14px; font-size: 18px; cursor: pointer; }
  output { font-size: 24px; min-width: 40px; text-align: center; }
</style>
</head>
<body>
<h3>计数器示例</h3>
<p>点击后自动保存，重新打开仍保留。</p>
<div class="row">
  <button id="minus" aria-label="减一">−</button>
  <output id="count">0</output>
  <button id="plus" aria-label="加一">+</button>
</div>
<script>
  const api = window.readingModule;
  const output = document.getElementById("count");
  const count = () => Number(api.getState().count) || 0;
  const draw = () => { output.textContent = String(count()); };
  document.getElementById("minus").addEventListener("click", () => api.setState({ count: count() - 1 }));
  document.getElementById("plus").addEventListener("click", () => api.setState({ count: count() + 1 }));
  window.addEventListener("reading:state", draw);
  draw();
</script>
</body>
</html>
`;

export const REACT_SAMPLE = `import {
  Timeline,
  TimelineContent,
  TimelineDate,
  TimelineHeader,
  TimelineIndicator,
  TimelineItem,
  TimelineSeparator,
  TimelineTitle,
} from "@/components/reui/timeline";

const items = [
  { id: 1, date: "March 2024", title: "Project Initialized", description: "The repository was set up and the first plan written down." },
  { id: 2, date: "April 2024", title: "Beta Release", description: "A first version went out to a small group of readers." },
  { id: 3, date: "June 2024", title: "Official Launch", description: "The finished version was released to everyone." },
];

export function Pattern() {
  return (
    <Timeline defaultValue={2}>
      {items.map((item) => (
        <TimelineItem key={item.id} step={item.id}>
          <TimelineHeader>
            <TimelineSeparator />
            <TimelineDate>{item.date}</TimelineDate>
            <TimelineTitle>{item.title}</TimelineTitle>
            <TimelineIndicator />
          </TimelineHeader>
          <TimelineContent>{item.description}</TimelineContent>
        </TimelineItem>
      ))}
    </Timeline>
  );
}
`;

export const REACT_PLACEHOLDER = `import { Button } from "@/components/ui/button";

export function Pattern() {
  return <Button>点击我</Button>;
}`;

export const HTML_PLACEHOLDER = "粘贴包含样式和脚本的 HTML…";
