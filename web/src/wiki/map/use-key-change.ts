// Whether this render is the first with a new value of `key`. State that a new key resets is
// set during that very render, so nothing is ever drawn from the old state under the new key.
import { useState } from "react";

export function useKeyChange(key: string): boolean {
  const [last, setLast] = useState(key);
  if (last === key) return false;
  setLast(key);
  return true;
}
