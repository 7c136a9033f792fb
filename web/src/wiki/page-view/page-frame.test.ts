import { describe, expect, it } from "vitest";
import {
  initialPageFrame,
  pageFrameReducer,
  type PageFrameAction,
  type PageFrameState,
} from "./page-frame";

const run = (actions: PageFrameAction[], state: PageFrameState = initialPageFrame) =>
  actions.reduce(pageFrameReducer, state);

describe("page frame", () => {
  it.each<[string, PageFrameAction[], Partial<PageFrameState>]>([
    [
      "a page chosen in the enlarged map shows the side panel's relations, expanded",
      [
        { type: "collapse", collapsed: true },
        { type: "enlarge", enlarged: true },
        { type: "chosePage", place: "side" },
      ],
      { view: "关系", collapsed: false, enlarged: false, popover: false },
    ],
    [
      "beside two panes it opens the popover, which homes the map",
      [
        { type: "enlarge", enlarged: true },
        { type: "chosePage", place: "popover" },
      ],
      { popover: true, enlarged: false, home: 1, reveal: 1 },
    ],
    [
      "an open popover stays without another home request",
      [
        { type: "popover", open: true },
        { type: "chosePage", place: "popover" },
      ],
      { popover: true, home: 1, reveal: 1 },
    ],
    [
      "beside one pane it asks the aside to reveal its map",
      [{ type: "chosePage", place: "aside" }],
      { popover: false, view: "资料", reveal: 1 },
    ],
    [
      "each opening of the popover is a new home request, closing is none",
      [
        { type: "popover", open: true },
        { type: "popover", open: false },
        { type: "popover", open: true },
      ],
      { popover: true, home: 2 },
    ],
    [
      "another page starts afresh: map small, materials shown and expanded, reveals forgotten",
      [
        { type: "chosePage", place: "side" },
        { type: "collapse", collapsed: true },
        { type: "enlarge", enlarged: true },
        { type: "popover", open: true },
        { type: "reset" },
      ],
      { view: "资料", collapsed: false, enlarged: false, popover: false, reveal: 0 },
    ],
  ])("%s", (_name, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });
});
