// The two orders the index sorts by: titles as Chinese readers expect them, paths by the
// platform's default locale.
const chinese = new Intl.Collator("zh");
const standard = new Intl.Collator();

export const compareChinese = (a: string, b: string) => chinese.compare(a, b);
export const compareDefault = (a: string, b: string) => standard.compare(a, b);
