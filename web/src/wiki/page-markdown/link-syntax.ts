// The part of a Markdown link or image after its text, as the editor writes it:
// "](" + the address (in angle brackets when it holds white space) + a title in double
// quotes, if any + ")".
export function linkTail(href: string, title: string | null | undefined): string {
  const target = /\s/.test(href) ? `<${href}>` : href;
  return `](${target}${title ? ` "${title}"` : ""})`;
}
