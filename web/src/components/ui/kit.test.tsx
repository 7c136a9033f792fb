import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import * as AlertDialogKit from "./alert-dialog";
import * as AttachmentKit from "./attachment";
import { Badge } from "./badge";
import * as BreadcrumbKit from "./breadcrumb";
import { Button } from "./button";
import * as CardKit from "./card";
import * as CollapsibleKit from "./collapsible";
import * as CommandKit from "./command";
import * as ContextMenuKit from "./context-menu";
import * as DialogKit from "./dialog";
import * as MenuKit from "./dropdown-menu";
import { Input } from "./input";
import { Popover, PopoverContent, PopoverTrigger } from "./popover";
import * as ProgressKit from "./progress";
import { ScrollArea } from "./scroll-area";
import * as SelectKit from "./select";
import { Separator } from "./separator";
import { Sheet, SheetContent } from "./sheet";
import { Skeleton } from "./skeleton";
import { Toaster } from "./sonner";
import { Switch } from "./switch";
import * as TooltipKit from "./tooltip";
import * as TimelineKit from "@/components/reui/timeline";

// Parts that render an element carry data-slot; roots and providers render none and are left out.
// The book and the sidebar have tests of their own.
const families: { name: string; ui: () => ReactElement; slots: string[] }[] = [
  {
    name: "alert-dialog",
    ui: () => (
      <AlertDialogKit.AlertDialog defaultOpen>
        <AlertDialogKit.AlertDialogTrigger>Open</AlertDialogKit.AlertDialogTrigger>
        <AlertDialogKit.AlertDialogContent>
          <AlertDialogKit.AlertDialogHeader>
            <AlertDialogKit.AlertDialogMedia />
            <AlertDialogKit.AlertDialogTitle>Title</AlertDialogKit.AlertDialogTitle>
            <AlertDialogKit.AlertDialogDescription>Text</AlertDialogKit.AlertDialogDescription>
          </AlertDialogKit.AlertDialogHeader>
          <AlertDialogKit.AlertDialogFooter>
            <AlertDialogKit.AlertDialogCancel>Cancel</AlertDialogKit.AlertDialogCancel>
            <AlertDialogKit.AlertDialogAction>OK</AlertDialogKit.AlertDialogAction>
          </AlertDialogKit.AlertDialogFooter>
        </AlertDialogKit.AlertDialogContent>
      </AlertDialogKit.AlertDialog>
    ),
    slots: [
      "alert-dialog-trigger",
      "alert-dialog-portal",
      "alert-dialog-overlay",
      "alert-dialog-content",
      "alert-dialog-header",
      "alert-dialog-footer",
      "alert-dialog-media",
      "alert-dialog-title",
      "alert-dialog-description",
      "alert-dialog-action",
      "alert-dialog-cancel",
    ],
  },
  {
    name: "attachment",
    ui: () => (
      <AttachmentKit.AttachmentGroup>
        <AttachmentKit.Attachment>
          <AttachmentKit.AttachmentMedia />
          <AttachmentKit.AttachmentContent>
            <AttachmentKit.AttachmentTitle>a.pdf</AttachmentKit.AttachmentTitle>
            <AttachmentKit.AttachmentDescription>1 MB</AttachmentKit.AttachmentDescription>
          </AttachmentKit.AttachmentContent>
          <AttachmentKit.AttachmentActions>
            <AttachmentKit.AttachmentAction>x</AttachmentKit.AttachmentAction>
          </AttachmentKit.AttachmentActions>
          <AttachmentKit.AttachmentTrigger />
        </AttachmentKit.Attachment>
      </AttachmentKit.AttachmentGroup>
    ),
    slots: [
      "attachment",
      "attachment-media",
      "attachment-content",
      "attachment-title",
      "attachment-description",
      "attachment-actions",
      "attachment-action",
      "attachment-trigger",
      "attachment-group",
    ],
  },
  { name: "badge", ui: () => <Badge>New</Badge>, slots: ["badge"] },
  {
    name: "breadcrumb",
    ui: () => (
      <BreadcrumbKit.Breadcrumb>
        <BreadcrumbKit.BreadcrumbList>
          <BreadcrumbKit.BreadcrumbItem>
            <BreadcrumbKit.BreadcrumbLink href="#a">A</BreadcrumbKit.BreadcrumbLink>
          </BreadcrumbKit.BreadcrumbItem>
          <BreadcrumbKit.BreadcrumbSeparator />
          <BreadcrumbKit.BreadcrumbEllipsis />
          <BreadcrumbKit.BreadcrumbItem>
            <BreadcrumbKit.BreadcrumbPage>B</BreadcrumbKit.BreadcrumbPage>
          </BreadcrumbKit.BreadcrumbItem>
        </BreadcrumbKit.BreadcrumbList>
      </BreadcrumbKit.Breadcrumb>
    ),
    slots: [
      "breadcrumb",
      "breadcrumb-list",
      "breadcrumb-item",
      "breadcrumb-link",
      "breadcrumb-page",
      "breadcrumb-separator",
      "breadcrumb-ellipsis",
    ],
  },
  { name: "button", ui: () => <Button>Go</Button>, slots: ["button"] },
  {
    name: "card",
    ui: () => (
      <CardKit.Card>
        <CardKit.CardHeader>
          <CardKit.CardTitle>T</CardKit.CardTitle>
          <CardKit.CardDescription>D</CardKit.CardDescription>
          <CardKit.CardAction>A</CardKit.CardAction>
        </CardKit.CardHeader>
        <CardKit.CardContent>C</CardKit.CardContent>
        <CardKit.CardFooter>F</CardKit.CardFooter>
      </CardKit.Card>
    ),
    slots: [
      "card",
      "card-header",
      "card-title",
      "card-description",
      "card-action",
      "card-content",
      "card-footer",
    ],
  },
  {
    name: "collapsible",
    ui: () => (
      <CollapsibleKit.Collapsible defaultOpen>
        <CollapsibleKit.CollapsibleTrigger>T</CollapsibleKit.CollapsibleTrigger>
        <CollapsibleKit.CollapsibleContent>C</CollapsibleKit.CollapsibleContent>
      </CollapsibleKit.Collapsible>
    ),
    slots: ["collapsible", "collapsible-trigger", "collapsible-content"],
  },
  {
    name: "command",
    ui: () => (
      <CommandKit.Command>
        <CommandKit.CommandList>
          <CommandKit.CommandEmpty>None</CommandKit.CommandEmpty>
          <CommandKit.CommandGroup heading="G">
            <CommandKit.CommandItem>One</CommandKit.CommandItem>
          </CommandKit.CommandGroup>
        </CommandKit.CommandList>
      </CommandKit.Command>
    ),
    slots: ["command", "command-list", "command-group", "command-item"],
  },
  {
    name: "context-menu",
    ui: () => (
      <ContextMenuKit.ContextMenu defaultOpen>
        <ContextMenuKit.ContextMenuTrigger>Area</ContextMenuKit.ContextMenuTrigger>
        <ContextMenuKit.ContextMenuContent>
          <ContextMenuKit.ContextMenuGroup>
            <ContextMenuKit.ContextMenuLabel>L</ContextMenuKit.ContextMenuLabel>
            <ContextMenuKit.ContextMenuItem>
              Cut <ContextMenuKit.ContextMenuShortcut>⌘X</ContextMenuKit.ContextMenuShortcut>
            </ContextMenuKit.ContextMenuItem>
            <ContextMenuKit.ContextMenuCheckboxItem checked>
              Wrap
            </ContextMenuKit.ContextMenuCheckboxItem>
          </ContextMenuKit.ContextMenuGroup>
          <ContextMenuKit.ContextMenuSeparator />
          <ContextMenuKit.ContextMenuRadioGroup value="a">
            <ContextMenuKit.ContextMenuRadioItem value="a">A</ContextMenuKit.ContextMenuRadioItem>
          </ContextMenuKit.ContextMenuRadioGroup>
          <ContextMenuKit.ContextMenuSub defaultOpen>
            <ContextMenuKit.ContextMenuSubTrigger>More</ContextMenuKit.ContextMenuSubTrigger>
            <ContextMenuKit.ContextMenuSubContent>
              <ContextMenuKit.ContextMenuItem>Deep</ContextMenuKit.ContextMenuItem>
            </ContextMenuKit.ContextMenuSubContent>
          </ContextMenuKit.ContextMenuSub>
        </ContextMenuKit.ContextMenuContent>
      </ContextMenuKit.ContextMenu>
    ),
    slots: [
      "context-menu-trigger",
      "context-menu-portal",
      "context-menu-content",
      "context-menu-group",
      "context-menu-label",
      "context-menu-item",
      "context-menu-shortcut",
      "context-menu-checkbox-item",
      "context-menu-separator",
      "context-menu-radio-group",
      "context-menu-radio-item",
      "context-menu-sub-trigger",
      "context-menu-sub-content",
    ],
  },
  {
    name: "dialog",
    ui: () => (
      <DialogKit.Dialog defaultOpen>
        <DialogKit.DialogTrigger>Open</DialogKit.DialogTrigger>
        <DialogKit.DialogContent>
          <DialogKit.DialogHeader>
            <DialogKit.DialogTitle>T</DialogKit.DialogTitle>
            <DialogKit.DialogDescription>D</DialogKit.DialogDescription>
          </DialogKit.DialogHeader>
          <DialogKit.DialogFooter>
            <DialogKit.DialogClose>Done</DialogKit.DialogClose>
          </DialogKit.DialogFooter>
        </DialogKit.DialogContent>
      </DialogKit.Dialog>
    ),
    slots: [
      "dialog-trigger",
      "dialog-portal",
      "dialog-close",
      "dialog-overlay",
      "dialog-content",
      "dialog-header",
      "dialog-footer",
      "dialog-title",
      "dialog-description",
    ],
  },
  {
    name: "dropdown-menu",
    ui: () => (
      <MenuKit.DropdownMenu defaultOpen>
        <MenuKit.DropdownMenuTrigger>Open</MenuKit.DropdownMenuTrigger>
        <MenuKit.DropdownMenuContent>
          <MenuKit.DropdownMenuGroup>
            <MenuKit.DropdownMenuLabel>L</MenuKit.DropdownMenuLabel>
            <MenuKit.DropdownMenuItem>
              Cut <MenuKit.DropdownMenuShortcut>⌘X</MenuKit.DropdownMenuShortcut>
            </MenuKit.DropdownMenuItem>
            <MenuKit.DropdownMenuCheckboxItem checked>Wrap</MenuKit.DropdownMenuCheckboxItem>
          </MenuKit.DropdownMenuGroup>
          <MenuKit.DropdownMenuSeparator />
          <MenuKit.DropdownMenuRadioGroup value="a">
            <MenuKit.DropdownMenuRadioItem value="a">A</MenuKit.DropdownMenuRadioItem>
          </MenuKit.DropdownMenuRadioGroup>
          <MenuKit.DropdownMenuSub defaultOpen>
            <MenuKit.DropdownMenuSubTrigger>More</MenuKit.DropdownMenuSubTrigger>
            <MenuKit.DropdownMenuSubContent>
              <MenuKit.DropdownMenuItem>Deep</MenuKit.DropdownMenuItem>
            </MenuKit.DropdownMenuSubContent>
          </MenuKit.DropdownMenuSub>
        </MenuKit.DropdownMenuContent>
      </MenuKit.DropdownMenu>
    ),
    slots: [
      "dropdown-menu-portal",
      "dropdown-menu-trigger",
      "dropdown-menu-content",
      "dropdown-menu-group",
      "dropdown-menu-label",
      "dropdown-menu-item",
      "dropdown-menu-checkbox-item",
      "dropdown-menu-checkbox-item-indicator",
      "dropdown-menu-radio-group",
      "dropdown-menu-radio-item",
      "dropdown-menu-radio-item-indicator",
      "dropdown-menu-separator",
      "dropdown-menu-shortcut",
      "dropdown-menu-sub-trigger",
      "dropdown-menu-sub-content",
    ],
  },
  { name: "input", ui: () => <Input placeholder="x" />, slots: ["input"] },
  {
    name: "popover",
    ui: () => (
      <Popover defaultOpen>
        <PopoverTrigger>Open</PopoverTrigger>
        <PopoverContent>Body</PopoverContent>
      </Popover>
    ),
    slots: [],
  },
  {
    name: "progress",
    ui: () => (
      <ProgressKit.Progress value={40}>
        <ProgressKit.ProgressLabel>Import</ProgressKit.ProgressLabel>
        <ProgressKit.ProgressValue />
      </ProgressKit.Progress>
    ),
    slots: ["progress", "progress-track", "progress-indicator", "progress-label", "progress-value"],
  },
  {
    name: "scroll-area",
    ui: () => <ScrollArea className="h-10">Long text</ScrollArea>,
    slots: ["scroll-area", "scroll-area-viewport"],
  },
  {
    name: "select",
    ui: () => (
      <SelectKit.Select defaultOpen defaultValue="a">
        <SelectKit.SelectTrigger>
          <SelectKit.SelectValue />
        </SelectKit.SelectTrigger>
        <SelectKit.SelectContent>
          <SelectKit.SelectGroup>
            <SelectKit.SelectLabel>Letters</SelectKit.SelectLabel>
            <SelectKit.SelectItem value="a">A</SelectKit.SelectItem>
          </SelectKit.SelectGroup>
          <SelectKit.SelectSeparator />
        </SelectKit.SelectContent>
      </SelectKit.Select>
    ),
    slots: [
      "select-group",
      "select-value",
      "select-trigger",
      "select-content",
      "select-label",
      "select-item",
      "select-separator",
    ],
  },
  { name: "separator", ui: () => <Separator />, slots: ["separator"] },
  {
    name: "sheet",
    ui: () => (
      <Sheet defaultOpen>
        <SheetContent>Panel</SheetContent>
      </Sheet>
    ),
    slots: [],
  },
  { name: "skeleton", ui: () => <Skeleton />, slots: ["skeleton"] },
  { name: "sonner", ui: () => <Toaster />, slots: [] },
  { name: "switch", ui: () => <Switch />, slots: ["switch", "switch-thumb"] },
  {
    name: "tooltip",
    ui: () => (
      <TooltipKit.TooltipProvider>
        <TooltipKit.Tooltip defaultOpen>
          <TooltipKit.TooltipTrigger>Hover</TooltipKit.TooltipTrigger>
          <TooltipKit.TooltipContent>Tip</TooltipKit.TooltipContent>
        </TooltipKit.Tooltip>
      </TooltipKit.TooltipProvider>
    ),
    slots: ["tooltip-trigger", "tooltip-content"],
  },
  {
    name: "timeline",
    ui: () => (
      <TimelineKit.Timeline>
        <TimelineKit.TimelineItem step={1}>
          <TimelineKit.TimelineHeader>
            <TimelineKit.TimelineSeparator />
            <TimelineKit.TimelineDate>May</TimelineKit.TimelineDate>
            <TimelineKit.TimelineTitle>Start</TimelineKit.TimelineTitle>
            <TimelineKit.TimelineIndicator />
          </TimelineKit.TimelineHeader>
          <TimelineKit.TimelineContent>Text</TimelineKit.TimelineContent>
        </TimelineKit.TimelineItem>
      </TimelineKit.Timeline>
    ),
    slots: [
      "timeline",
      "timeline-item",
      "timeline-indicator",
      "timeline-separator",
      "timeline-date",
      "timeline-title",
      "timeline-content",
      "timeline-header",
    ],
  },
];

// Popups mount after the primitives' first effects.
async function renderSettled(ui: ReactElement) {
  const result = render(ui);
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  return result;
}

function slotsIn(root: ParentNode): Set<string> {
  return new Set(
    Array.from(root.querySelectorAll("[data-slot]"), (e) => e.getAttribute("data-slot") ?? ""),
  );
}

describe("every kit family marks each of its parts", () => {
  it.each(families)("$name", async ({ ui, slots }) => {
    await renderSettled(ui());
    const seen = slotsIn(document.body);
    expect(slots.filter((slot) => !seen.has(slot))).toEqual([]);
  });
});

describe("variants", () => {
  const cases: {
    name: string;
    ui: ReactElement;
    slot: string;
    attrs: Record<string, string>;
    has: string[];
    lacks?: string[];
  }[] = [
    {
      name: "button defaults",
      ui: <Button>x</Button>,
      slot: "button",
      attrs: { "data-variant": "default", "data-size": "default" },
      has: ["bg-primary", "h-8"],
    },
    {
      name: "outline small button",
      ui: (
        <Button variant="outline" size="sm">
          x
        </Button>
      ),
      slot: "button",
      attrs: { "data-variant": "outline", "data-size": "sm" },
      has: ["border-border", "h-7", "text-[0.8rem]"],
    },
    {
      name: "destructive icon button",
      ui: (
        <Button variant="destructive" size="icon-xs">
          x
        </Button>
      ),
      slot: "button",
      attrs: { "data-size": "icon-xs" },
      has: ["bg-destructive/10", "size-6"],
    },
    {
      name: "the caller's height replaces the size's",
      ui: <Button className="h-10">x</Button>,
      slot: "button",
      attrs: {},
      has: ["h-10"],
      lacks: ["h-8"],
    },
    {
      name: "link badge",
      ui: <Badge variant="link">x</Badge>,
      slot: "badge",
      attrs: { "data-variant": "link" },
      has: ["text-primary", "rounded-full"],
    },
    {
      name: "small card",
      ui: <CardKit.Card size="sm" />,
      slot: "card",
      attrs: { "data-size": "sm" },
      has: ["data-[size=sm]:py-3"],
    },
    {
      name: "uploading vertical attachment",
      ui: <AttachmentKit.Attachment state="uploading" orientation="vertical" size="xs" />,
      slot: "attachment",
      attrs: { "data-state": "uploading", "data-orientation": "vertical", "data-size": "xs" },
      has: ["w-24", "p-1"],
    },
    {
      name: "idle attachment",
      ui: <AttachmentKit.Attachment state="idle" />,
      slot: "attachment",
      attrs: { "data-state": "idle", "data-size": "default", "data-orientation": "horizontal" },
      has: ["border-dashed", "min-w-40"],
    },
    {
      name: "image media",
      ui: <AttachmentKit.AttachmentMedia variant="image" />,
      slot: "attachment-media",
      attrs: { "data-variant": "image" },
      has: ["group-data-[state=uploading]/attachment:opacity-60"],
    },
    {
      name: "vertical separator",
      ui: <Separator orientation="vertical" />,
      slot: "separator",
      attrs: { "data-orientation": "vertical" },
      has: ["data-[orientation=vertical]:w-px"],
    },
    {
      name: "small switch",
      ui: <Switch size="sm" />,
      slot: "switch",
      attrs: { "data-size": "sm" },
      has: ["data-[size=sm]:w-6"],
    },
    {
      name: "horizontal timeline",
      ui: <TimelineKit.Timeline orientation="horizontal" />,
      slot: "timeline",
      attrs: { "data-orientation": "horizontal" },
      has: ["data-[orientation=horizontal]:flex-row"],
    },
  ];

  it.each(cases)("$name", ({ ui, slot, attrs, has, lacks = [] }) => {
    const { container } = render(ui);
    const element = container.querySelector(`[data-slot="${slot}"]`)!;
    for (const [name, value] of Object.entries(attrs))
      expect(element.getAttribute(name)).toBe(value);
    const classes = element.className.split(" ");
    expect(classes).toEqual(expect.arrayContaining(has));
    for (const name of lacks) expect(classes).not.toContain(name);
  });

  it("menu items mark their variant and inset", async () => {
    await renderSettled(
      <MenuKit.DropdownMenu defaultOpen>
        <MenuKit.DropdownMenuTrigger>Open</MenuKit.DropdownMenuTrigger>
        <MenuKit.DropdownMenuContent>
          <MenuKit.DropdownMenuItem variant="destructive" inset>
            Delete
          </MenuKit.DropdownMenuItem>
          <MenuKit.DropdownMenuItem inset={false}>Keep</MenuKit.DropdownMenuItem>
        </MenuKit.DropdownMenuContent>
      </MenuKit.DropdownMenu>,
    );
    const item = screen.getByText("Delete");
    expect(item.getAttribute("data-variant")).toBe("destructive");
    expect(item.hasAttribute("data-inset")).toBe(true);
    // The inset style keys on the attribute's presence, so false must leave it out.
    expect(screen.getByText("Keep").hasAttribute("data-inset")).toBe(false);
  });
});

describe("dialog close buttons", () => {
  const cases = [
    { content: undefined, footer: undefined, closes: 1 },
    { content: false, footer: undefined, closes: 0 },
    { content: false, footer: true, closes: 1 },
    { content: true, footer: true, closes: 2 },
  ];
  it.each(cases)(
    "content $content, footer $footer: $closes",
    async ({ content, footer, closes }) => {
      await renderSettled(
        <DialogKit.Dialog defaultOpen>
          <DialogKit.DialogContent showCloseButton={content}>
            <DialogKit.DialogTitle>T</DialogKit.DialogTitle>
            <DialogKit.DialogFooter showCloseButton={footer} />
          </DialogKit.DialogContent>
        </DialogKit.Dialog>,
      );
      expect(screen.queryAllByText("关闭")).toHaveLength(closes);
    },
  );

  it("the corner button is a small ghost button at the top right and closes the dialog", async () => {
    const onOpenChange = vi.fn();
    await renderSettled(
      <DialogKit.Dialog defaultOpen onOpenChange={onOpenChange}>
        <DialogKit.DialogContent>
          <DialogKit.DialogTitle>T</DialogKit.DialogTitle>
        </DialogKit.DialogContent>
      </DialogKit.Dialog>,
    );
    const button = screen.getByText("关闭").closest("button")!;
    expect(button.getAttribute("data-slot")).toBe("dialog-close");
    expect(button.className.split(" ")).toEqual(
      expect.arrayContaining(["absolute", "top-2", "right-2", "size-7"]),
    );
    fireEvent.click(button);
    expect(onOpenChange).toHaveBeenCalledWith(false, expect.anything());
  });

  it("an alert dialog's cancel is an outline button that closes", async () => {
    const onOpenChange = vi.fn();
    await renderSettled(
      <AlertDialogKit.AlertDialog defaultOpen onOpenChange={onOpenChange}>
        <AlertDialogKit.AlertDialogContent size="sm">
          <AlertDialogKit.AlertDialogTitle>T</AlertDialogKit.AlertDialogTitle>
          <AlertDialogKit.AlertDialogCancel>Cancel</AlertDialogKit.AlertDialogCancel>
        </AlertDialogKit.AlertDialogContent>
      </AlertDialogKit.AlertDialog>,
    );
    const cancel = screen.getByText("Cancel");
    expect(cancel.getAttribute("data-variant")).toBe("outline");
    expect(
      document.querySelector("[data-slot=alert-dialog-content]")!.getAttribute("data-size"),
    ).toBe("sm");
    fireEvent.click(cancel);
    expect(onOpenChange).toHaveBeenCalledWith(false, expect.anything());
  });
});

describe("select content", () => {
  it.each([
    { alignItemWithTrigger: undefined, still: true },
    { alignItemWithTrigger: false, still: false },
  ])(
    "alignItemWithTrigger $alignItemWithTrigger: without animation $still",
    async ({ alignItemWithTrigger, still }) => {
      await renderSettled(
        <SelectKit.Select defaultOpen defaultValue="a">
          <SelectKit.SelectTrigger>
            <SelectKit.SelectValue />
          </SelectKit.SelectTrigger>
          <SelectKit.SelectContent alignItemWithTrigger={alignItemWithTrigger}>
            <SelectKit.SelectItem value="a">A</SelectKit.SelectItem>
          </SelectKit.SelectContent>
        </SelectKit.Select>,
      );
      const content = document.querySelector("[data-slot=select-content]")!;
      // The animation classes stay; the marker switches them off in CSS.
      expect(content.getAttribute("data-align-trigger")).toBe(String(still));
      expect(content.className).toContain("data-[align-trigger=true]:animate-none");
    },
  );
});
