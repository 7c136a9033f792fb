// Enough of the shell's page-side object for the page library to see a desktop app, for
// unit suites that answer the commands with setTransport.
export function insideShell(): void {
  window.__VANTLE_IPC__ = {
    label: "main",
    doc: "d",
    automation: false,
    mediaBase: "",
    claim: () => null,
  };
}

export function outsideShell(): void {
  delete window.__VANTLE_IPC__;
}
