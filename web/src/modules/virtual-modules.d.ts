// Built by the web build beside the main bundle (see vite.config.ts).
declare module "virtual:reading-module-bridge" {
  // The bridge script's path on the app origin.
  const path: string;
  export default path;
}
