// Formulas keep their whole source, delimiters included: «$x^2$» inline, «$$…$$» as a block.
import { sourceAtom } from "./source-atom";

export const MathInline = sourceAtom({ name: "mathInline", marker: "data-wiki-math-inline" });

export const MathBlock = sourceAtom({
  name: "mathBlock",
  marker: "data-wiki-math-block",
  block: true,
});
