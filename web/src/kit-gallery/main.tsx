// The kit gallery: every family on one page, for looking at the kit while developing it.
// Only development builds reach it (kit-gallery.html under the dev server, or the
// development-mode build of vite.gallery.config.ts); the embedded production build does not.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../index.css";
import { KitGallery } from "./KitGallery";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <KitGallery />
  </StrictMode>,
);
