// The web view's regular expression engine runs the patterns its compiler cannot translate
// (counted groups, look-behinds, as in most of marked's block rules) in an interpreter that
// tries every start position even when the pattern is anchored by "^". The lexer matches its
// rules against the rest of the page, so each try costs the length of that rest and a long
// page lexes in quadratic time. A sticky twin of an anchored rule tries position 0 only:
// the same matches at a constant cost.
import { Tokenizer } from "marked";

type Rules = Tokenizer["rules"];
type RuleGroup = Record<string, unknown>;

// Sticky, reset to the start before every use, so that each call matches at position 0
// of the text it is given, as the "^" of the pattern asks.
class AnchoredRule extends RegExp {
  static get [Symbol.species]() {
    return RegExp;
  }

  exec(text: string): RegExpExecArray | null {
    this.lastIndex = 0;
    return super.exec(text);
  }
}

// True when every top-level alternative of the pattern starts with "^".
export function isAnchored(source: string): boolean {
  let depth = 0;
  let inClass = false;
  let alternativeStart = true;
  for (let i = 0; i < source.length; i++) {
    const c = source[i];
    if (alternativeStart) {
      if (c !== "^") return false;
      alternativeStart = false;
    }
    if (c === "\\") i++;
    else if (inClass) inClass = c !== "]";
    else if (c === "[") inClass = true;
    else if (c === "(") depth++;
    else if (c === ")") depth--;
    else if (c === "|" && depth === 0) alternativeStart = true;
  }
  return !alternativeStart;
}

const twins = new WeakMap<RegExp, RegExp>();

// The rule itself where a sticky twin would not match the same (a global, multi-line or
// already sticky rule, or one not anchored at the start).
export function anchoredRule(rule: RegExp): RegExp {
  if (/[gmy]/.test(rule.flags) || !isAnchored(rule.source)) return rule;
  let twin = twins.get(rule);
  if (!twin) {
    twin = new AnchoredRule(rule.source, rule.flags + "y");
    twins.set(rule, twin);
  }
  return twin;
}

const groups = new WeakMap<RuleGroup, RuleGroup>();

// Rules and the rule makers (functions returning a rule) of one group, anchored.
function anchoredGroup(group: RuleGroup): RuleGroup {
  let out = groups.get(group);
  if (out) return out;
  out = {};
  for (const [name, rule] of Object.entries(group)) {
    if (rule instanceof RegExp) out[name] = anchoredRule(rule);
    else if (typeof rule === "function")
      out[name] = (...args: unknown[]) => {
        const made: unknown = rule(...args);
        return made instanceof RegExp ? anchoredRule(made) : made;
      };
    else out[name] = rule;
  }
  groups.set(group, out);
  return out;
}

const BLANK_LINE = /\n\s*\n/g;
const UNDERLINE = /\n {0,3}(?:=+|-+)[ \t]*(?:\n|$)/;

// A heading underlined with "=" or "-" has its underline before the first blank line.
function underlineAhead(src: string): boolean {
  BLANK_LINE.lastIndex = 0;
  const blank = BLANK_LINE.exec(src);
  return UNDERLINE.test(blank ? src.slice(0, blank.index + 1) : src);
}

// A tokenizer whose rules, whenever a lexer hands it marked's, are their anchored twins.
export class LinearTokenizer extends Tokenizer {
  constructor() {
    super();
    let rules: Rules | undefined;
    Object.defineProperty(this, "rules", {
      configurable: true,
      enumerable: true,
      get: () => rules,
      set: (given: Rules) => {
        rules = {
          other: anchoredGroup(given.other) as Rules["other"],
          block: anchoredGroup(given.block) as Rules["block"],
          inline: anchoredGroup(given.inline) as Rules["inline"],
        };
      },
    });
  }

  // The underlined-heading rule, slow even anchored, is tried on every paragraph; most have
  // no underline, which is cheap to see.
  lheading(src: string) {
    return underlineAhead(src) ? super.lheading(src) : undefined;
  }
}
