import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Joins classes like clsx, then lets the later of two conflicting utilities win, so a
// caller's className (always passed last) overrides a component's own classes.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}

// Kit components take their className as a plain string, which cn merges after their own.
export type WithClassName<P> = Omit<P, "className"> & { className?: string };
