// The sidebar's open state: stored per device, collapsed while reading and restored after.
import { useCallback, useState } from "react";
import { readStorage, writeStorage } from "@/lib/web-storage";

export const SIDEBAR_OPEN_KEY = "vantle.sidebar.open";

export interface SidebarState {
  open: boolean;
  // The state to go back to when reading ends; null while not reading.
  remembered: boolean | null;
}

export function initialSidebarState(): SidebarState {
  return { open: readStorage(SIDEBAR_OPEN_KEY) !== "false", remembered: null };
}

// The user's choice: also what reading ends with, when it is made while reading.
export function chooseOpen(state: SidebarState, open: boolean): SidebarState {
  return { open, remembered: state.remembered === null ? null : open };
}

// Entering a reader collapses the sidebar; leaving every reader restores it. Neither is a
// choice of the user, so neither is stored.
export function followPage(state: SidebarState, reading: boolean): SidebarState {
  if (reading && state.remembered === null) return { open: false, remembered: state.open };
  if (!reading && state.remembered !== null) return { open: state.remembered, remembered: null };
  return state;
}

export function useSidebarState(reading: boolean) {
  const [state, setState] = useState(() => followPage(initialSidebarState(), reading));
  // Followed while rendering, so a reader never shows the sidebar for a frame.
  const [followed, setFollowed] = useState(reading);
  if (followed !== reading) {
    setFollowed(reading);
    setState((s) => followPage(s, reading));
  }
  const setSidebarOpen = useCallback((open: boolean) => {
    writeStorage(SIDEBAR_OPEN_KEY, open ? "true" : "false");
    setState((s) => chooseOpen(s, open));
  }, []);
  return { open: state.open, setSidebarOpen };
}
