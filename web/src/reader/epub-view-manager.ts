// epub.js's page manager without what it leaves on the app's window once destroyed: a
// listener for the page's unload that would destroy it (holding it, its rendition and all the
// rendition's hooks for as long as the page lives), and an orientation listener that its own
// destroy removes under a misspelt event name.
import type { Rendition } from "epubjs";

interface ViewManager {
  settings: { fullsize?: boolean };
  container: HTMLElement;
  stage?: { orientationChangeFunc?: EventListener };
  _onScroll?: EventListener;
  onScroll(): void;
  addEventListeners(): void;
  destroy(): void;
}
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- a class to extend takes any arguments
type ViewManagerClass = new (...args: any[]) => ViewManager;
interface ManagerChoice {
  requireManager(name: string): ViewManagerClass;
}

let releasing: ViewManagerClass | null = null;

// The manager class to give the rendition: epub.js's own, as the rendition would pick it.
export function releasingViewManager(rendition: typeof Rendition): ViewManagerClass {
  if (releasing) return releasing;
  const Default = (rendition.prototype as unknown as ManagerChoice).requireManager("default");
  class ReleasingViewManager extends Default {
    // The scroll listener alone: the page's unload tears everything down anyway.
    override addEventListeners() {
      const scroller = this.settings.fullsize ? window : this.container;
      this._onScroll = () => this.onScroll();
      scroller.addEventListener("scroll", this._onScroll);
    }

    override destroy() {
      const onOrientation = this.stage?.orientationChangeFunc;
      super.destroy();
      if (onOrientation) window.removeEventListener("orientationchange", onOrientation);
    }
  }
  releasing = ReleasingViewManager;
  return ReleasingViewManager;
}
