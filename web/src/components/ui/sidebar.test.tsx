import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { setWindowWidth } from "../../../test/viewport";
import {
  Sidebar,
  SidebarContent,
  SidebarInset,
  SidebarMenu,
  SidebarMenuButton,
  SidebarMenuItem,
  SidebarMenuSkeleton,
  SidebarProvider,
  SidebarTrigger,
  useSidebar,
} from "./sidebar";
import { Dialog, DialogContent, DialogTitle } from "./dialog";
import { Input } from "./input";
import { TooltipProvider } from "./tooltip";

const initialWidth = window.innerWidth;

function press(
  key: string,
  modifiers: { ctrlKey?: boolean; metaKey?: boolean; shiftKey?: boolean } = {},
) {
  act(() => {
    window.dispatchEvent(
      new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers }),
    );
  });
}

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

function panel(): HTMLElement | null {
  return document.querySelector<HTMLElement>("[data-slot=sidebar]");
}

function cookie(): string | undefined {
  return document.cookie
    .split("; ")
    .find((c) => c.startsWith("sidebar_state="))
    ?.slice("sidebar_state=".length);
}

function Panel({ collapsible }: { collapsible?: "offcanvas" | "icon" | "none" }) {
  return (
    <Sidebar collapsible={collapsible}>
      <SidebarContent>items</SidebarContent>
    </Sidebar>
  );
}

beforeEach(() => {
  document.cookie = "sidebar_state=; path=/; max-age=0";
});
afterEach(() => setWindowWidth(initialWidth));

describe("SidebarProvider", () => {
  it("uncontrolled: the shortcut toggles the panel and writes the cookie", () => {
    render(
      <SidebarProvider>
        <Panel />
      </SidebarProvider>,
    );
    expect(panel()!.getAttribute("data-state")).toBe("expanded");
    press("b", { ctrlKey: true });
    expect(panel()!.getAttribute("data-state")).toBe("collapsed");
    expect(cookie()).toBe("false");
    press("b", { metaKey: true });
    expect(panel()!.getAttribute("data-state")).toBe("expanded");
    expect(cookie()).toBe("true");
  });

  it.each([
    { name: "Shift turns the key into B", key: "B", modifiers: { ctrlKey: true, shiftKey: true } },
    { name: "no modifier", key: "b", modifiers: {} },
    { name: "another key", key: "n", modifiers: { ctrlKey: true } },
  ])("ignores $name", ({ key, modifiers }) => {
    render(
      <SidebarProvider>
        <Panel />
      </SidebarProvider>,
    );
    press(key, modifiers);
    expect(panel()!.getAttribute("data-state")).toBe("expanded");
    expect(cookie()).toBeUndefined();
  });

  it("leaves the shortcut alone while typing in a dialog", async () => {
    render(
      <SidebarProvider>
        <Panel />
        <Dialog open>
          <DialogContent>
            <DialogTitle>Keys</DialogTitle>
            <Input aria-label="key" />
          </DialogContent>
        </Dialog>
      </SidebarProvider>,
    );
    await settle();
    const field = screen.getByLabelText("key");
    act(() => {
      fireEvent.keyDown(field, { key: "b", ctrlKey: true });
    });
    expect(panel()!.getAttribute("data-state")).toBe("expanded");
    expect(cookie()).toBeUndefined();
  });

  it("closes its own drawer with the shortcut pressed inside it", async () => {
    setWindowWidth(767);
    render(
      <SidebarProvider>
        <Sidebar>
          <SidebarContent>
            <SidebarTrigger />
          </SidebarContent>
        </Sidebar>
      </SidebarProvider>,
    );
    press("b", { ctrlKey: true });
    await settle();
    const inside = document.querySelector("[data-mobile=true] [data-slot=sidebar-trigger]")!;
    act(() => {
      fireEvent.keyDown(inside, { key: "b", ctrlKey: true });
    });
    await settle();
    expect(document.querySelector("[data-mobile=true]")).toBeNull();
  });

  it("controlled: only reports, and the panel moves when the owner passes the value", () => {
    const onOpenChange = vi.fn();
    const { rerender } = render(
      <SidebarProvider open onOpenChange={onOpenChange}>
        <Panel />
      </SidebarProvider>,
    );
    press("b", { ctrlKey: true });
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(panel()!.getAttribute("data-state")).toBe("expanded");
    rerender(
      <SidebarProvider open={false} onOpenChange={onOpenChange}>
        <Panel />
      </SidebarProvider>,
    );
    expect(panel()!.getAttribute("data-state")).toBe("collapsed");
  });

  it("starts collapsed with defaultOpen false", () => {
    render(
      <SidebarProvider defaultOpen={false}>
        <Panel />
      </SidebarProvider>,
    );
    expect(panel()!.getAttribute("data-state")).toBe("collapsed");
  });

  it("on a 767 px window the shortcut opens and closes the drawer and leaves open alone", async () => {
    setWindowWidth(767);
    const states: boolean[] = [];
    function Spy() {
      states.push(useSidebar().open);
      return null;
    }
    render(
      <SidebarProvider>
        <Panel />
        <Spy />
      </SidebarProvider>,
    );
    expect(document.querySelector("[data-mobile=true]")).toBeNull();
    press("b", { ctrlKey: true });
    await settle();
    const drawer = document.querySelector("[data-mobile=true]")!;
    expect(drawer.getAttribute("data-slot")).toBe("sidebar");
    expect(drawer.getAttribute("data-sidebar")).toBe("sidebar");
    expect(screen.getByText("Sidebar")).toBeTruthy();
    expect(screen.getByText("Displays the mobile sidebar.")).toBeTruthy();
    press("b", { ctrlKey: true });
    await settle();
    expect(document.querySelector("[data-mobile=true]")).toBeNull();
    expect(states.every(Boolean)).toBe(true);
    expect(cookie()).toBeUndefined();
  });

  it("on a 768 px window the shortcut toggles open", () => {
    setWindowWidth(768);
    render(
      <SidebarProvider>
        <Panel />
      </SidebarProvider>,
    );
    press("b", { ctrlKey: true });
    expect(panel()!.getAttribute("data-state")).toBe("collapsed");
    expect(document.querySelector("[data-mobile=true]")).toBeNull();
  });

  it.each([
    { innerShortcut: true, outer: "collapsed", inner: "collapsed" },
    { innerShortcut: false, outer: "collapsed", inner: "expanded" },
  ])("nested providers, inner shortcut $innerShortcut", ({ innerShortcut, outer, inner }) => {
    render(
      <SidebarProvider>
        <Sidebar className="outer">
          <SidebarContent />
        </Sidebar>
        <SidebarInset>
          <SidebarProvider keyboardShortcut={innerShortcut}>
            <Sidebar className="inner">
              <SidebarContent />
            </Sidebar>
          </SidebarProvider>
        </SidebarInset>
      </SidebarProvider>,
    );
    press("b", { ctrlKey: true });
    const [outerPanel, innerPanel] = document.querySelectorAll("[data-slot=sidebar]");
    expect(outerPanel?.getAttribute("data-state")).toBe(outer);
    expect(innerPanel?.getAttribute("data-state")).toBe(inner);
  });

  it("the width variables can be overridden by style", () => {
    render(
      <SidebarProvider style={{ "--sidebar-width-icon": "4.5rem" } as React.CSSProperties}>
        <Panel />
      </SidebarProvider>,
    );
    const wrapper = document.querySelector<HTMLElement>("[data-slot=sidebar-wrapper]")!;
    expect(wrapper.style.getPropertyValue("--sidebar-width")).toBe("16rem");
    expect(wrapper.style.getPropertyValue("--sidebar-width-icon")).toBe("4.5rem");
  });
});

describe("useSidebar", () => {
  it("throws outside a provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Orphan() {
      useSidebar();
      return null;
    }
    expect(() => render(<Orphan />)).toThrow("useSidebar must be used within a SidebarProvider.");
    vi.restoreAllMocks();
  });
});

describe("Sidebar", () => {
  it.each([
    { collapsible: "offcanvas" as const, open: false, mark: "offcanvas" },
    { collapsible: "icon" as const, open: false, mark: "icon" },
    { collapsible: "icon" as const, open: true, mark: "" },
  ])(
    "collapsible $collapsible, open $open: data-collapsible '$mark'",
    ({ collapsible, open, mark }) => {
      render(
        <SidebarProvider defaultOpen={open}>
          <Panel collapsible={collapsible} />
        </SidebarProvider>,
      );
      const outer = panel()!;
      expect(outer.getAttribute("data-collapsible")).toBe(mark);
      expect(outer.getAttribute("data-variant")).toBe("sidebar");
      expect(outer.getAttribute("data-side")).toBe("left");
      expect(outer.querySelector("[data-slot=sidebar-gap]")).not.toBeNull();
      expect(
        outer.querySelector("[data-slot=sidebar-container] > [data-slot=sidebar-inner]"),
      ).not.toBeNull();
    },
  );

  it("collapsible none is a plain column", () => {
    render(
      <SidebarProvider defaultOpen={false}>
        <Panel collapsible="none" />
      </SidebarProvider>,
    );
    expect(panel()!.hasAttribute("data-state")).toBe(false);
    expect(panel()!.textContent).toBe("items");
  });

  it("the trigger runs the caller's click first, then toggles", () => {
    const order: string[] = [];
    function State() {
      const { state } = useSidebar();
      order.push(state);
      return null;
    }
    render(
      <SidebarProvider>
        <SidebarTrigger onClick={() => order.push("click")} />
        <State />
      </SidebarProvider>,
    );
    order.length = 0;
    fireEvent.click(screen.getByText("切换侧栏").closest("button")!);
    expect(order).toEqual(["click", "collapsed"]);
  });
});

describe("SidebarMenuButton", () => {
  function Menu({ open, children }: { open: boolean; children?: ReactNode }) {
    return (
      <TooltipProvider>
        <SidebarProvider defaultOpen={open}>
          <Sidebar collapsible="icon">
            <SidebarMenu>
              <SidebarMenuItem>
                <SidebarMenuButton tooltip="Library" isActive size="lg">
                  <span>Library</span>
                </SidebarMenuButton>
              </SidebarMenuItem>
            </SidebarMenu>
            {children}
          </Sidebar>
        </SidebarProvider>
      </TooltipProvider>
    );
  }

  async function hoverButton() {
    const button = document.querySelector<HTMLElement>("[data-slot=sidebar-menu-button]")!;
    fireEvent.pointerEnter(button, { pointerType: "mouse" });
    fireEvent.mouseEnter(button);
    fireEvent.mouseMove(button);
    await settle();
    await settle();
    return document.querySelector<HTMLElement>("[data-slot=tooltip-content]");
  }

  it("marks size and active state", () => {
    render(<Menu open />);
    const button = document.querySelector("[data-slot=sidebar-menu-button]")!;
    expect(button.getAttribute("data-size")).toBe("lg");
    expect(button.hasAttribute("data-active")).toBe(true);
    expect(button.getAttribute("data-sidebar")).toBe("menu-button");
  });

  it.each([
    { open: false, hidden: false },
    { open: true, hidden: true },
  ])("sidebar open $open: tooltip hidden $hidden", async ({ open, hidden }) => {
    render(<Menu open={open} />);
    const tooltip = await hoverButton();
    expect(tooltip).not.toBeNull();
    expect(tooltip!.hidden).toBe(hidden);
  });

  it.each([{ open: false }, { open: true }])(
    "sidebar open $open: Escape closes the tooltip and still reaches the page",
    async ({ open }) => {
      render(<Menu open={open} />);
      expect(await hoverButton()).not.toBeNull();
      const page = vi.fn();
      window.addEventListener("keydown", page);
      try {
        fireEvent.keyDown(document.querySelector("[data-slot=sidebar-menu-button]")!, {
          key: "Escape",
        });
        await settle();
        expect(page).toHaveBeenCalledTimes(1);
        expect(document.querySelector("[data-slot=tooltip-content]")).toBeNull();
      } finally {
        window.removeEventListener("keydown", page);
      }
    },
  );

  it("a skeleton row keeps the width it drew at mount", () => {
    function Host() {
      const [n, setN] = useState(0);
      return (
        <SidebarProvider>
          <button onClick={() => setN(n + 1)}>again</button>
          <SidebarMenuSkeleton showIcon />
        </SidebarProvider>
      );
    }
    render(<Host />);
    const bar = () =>
      document
        .querySelector<HTMLElement>("[data-sidebar=menu-skeleton-text]")!
        .style.getPropertyValue("--skeleton-width");
    const first = bar();
    expect(first).toMatch(/^(5|6|7|8)\d%$/);
    fireEvent.click(screen.getByText("again"));
    expect(bar()).toBe(first);
    expect(document.querySelector("[data-sidebar=menu-skeleton-icon]")).not.toBeNull();
  });
});
