// What a page view shows around its panes: the side panel's view and whether it is collapsed,
// the local-map popover beside a narrow aside, and whether the knowledge map is enlarged.
// `home` and `reveal` count requests, so that each one is seen as new.

export type SideView = "资料" | "关系";

export interface PageFrameState {
  view: SideView;
  collapsed: boolean;
  popover: boolean;
  enlarged: boolean;
  home: number;
  reveal: number;
}

export type PageFrameAction =
  | { type: "reset" }
  | { type: "view"; view: SideView }
  | { type: "collapse"; collapsed: boolean }
  | { type: "popover"; open: boolean }
  | { type: "enlarge"; enlarged: boolean }
  // A page was chosen in the map: the map is made small and shown where the frame keeps it,
  // the side panel's relations, the popover beside a narrow aside, or the aside itself.
  | { type: "chosePage"; place: MapPlace };

export type MapPlace = "side" | "popover" | "aside";

export const initialPageFrame: PageFrameState = {
  view: "资料",
  collapsed: false,
  popover: false,
  enlarged: false,
  home: 0,
  reveal: 0,
};

export function pageFrameReducer(state: PageFrameState, action: PageFrameAction): PageFrameState {
  switch (action.type) {
    case "reset":
      return { ...initialPageFrame, home: state.home };
    case "view":
      return state.view === action.view ? state : { ...state, view: action.view };
    case "collapse":
      return state.collapsed === action.collapsed
        ? state
        : { ...state, collapsed: action.collapsed };
    case "popover":
      if (state.popover === action.open) return state;
      // Opening shows the map on the main page again.
      return { ...state, popover: action.open, home: state.home + (action.open ? 1 : 0) };
    case "enlarge":
      return state.enlarged === action.enlarged ? state : { ...state, enlarged: action.enlarged };
    case "chosePage": {
      const small = { ...state, enlarged: false, reveal: state.reveal + 1 };
      if (action.place === "side") return { ...small, collapsed: false, view: "关系" };
      if (action.place === "popover" && !state.popover)
        return { ...small, popover: true, home: state.home + 1 };
      return small;
    }
  }
}
