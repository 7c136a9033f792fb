// The module runtime, loaded into React module frames only: React, the component kit and a
// few small libraries, offered to module code through one fixed import table.
import * as cva from "class-variance-authority";
import * as clsx from "clsx";
import * as lucide from "lucide-react";
import * as React from "react";
import * as ReactDom from "react-dom";
import * as ReactDomClient from "react-dom/client";
import * as JsxRuntime from "react/jsx-runtime";
import * as sonner from "sonner";
import * as tailwindMerge from "tailwind-merge";
import * as alertDialog from "@/components/ui/alert-dialog";
import * as attachment from "@/components/ui/attachment";
import * as badge from "@/components/ui/badge";
import * as breadcrumb from "@/components/ui/breadcrumb";
import * as button from "@/components/ui/button";
import * as card from "@/components/ui/card";
import * as collapsible from "@/components/ui/collapsible";
import * as command from "@/components/ui/command";
import * as contextMenu from "@/components/ui/context-menu";
import * as dialog from "@/components/ui/dialog";
import * as dropdownMenu from "@/components/ui/dropdown-menu";
import * as input from "@/components/ui/input";
import * as popover from "@/components/ui/popover";
import * as progress from "@/components/ui/progress";
import * as scrollArea from "@/components/ui/scroll-area";
import * as select from "@/components/ui/select";
import * as separator from "@/components/ui/separator";
import * as sheet from "@/components/ui/sheet";
import * as uiSonner from "@/components/ui/sonner";
import * as tooltip from "@/components/ui/tooltip";
import { useModuleState } from "@/lib/module-state";
import { cn } from "@/lib/utils";
import { EditableText } from "./editable-text";
import { renderModule } from "./render-module";
import { timeline } from "./timeline";

// Marked as compiled ES modules, so that compiled default imports take `default` as it is.
const esm = (exports: object, fallback?: unknown) =>
  Object.freeze({
    __esModule: true,
    ...exports,
    default: "default" in exports ? exports.default : (fallback ?? exports),
  });

const TABLE: Record<string, unknown> = {
  react: esm(React),
  "react-dom": esm(ReactDom),
  "react-dom/client": esm(ReactDomClient),
  "react/jsx-runtime": esm(JsxRuntime),
  "lucide-react": esm(lucide),
  sonner: esm(sonner),
  "class-variance-authority": esm(cva),
  clsx: esm(clsx, clsx.clsx),
  "tailwind-merge": esm(tailwindMerge),
  "@/lib/utils": esm({ cn }),
  "@/lib/module-state": esm({ useModuleState }),
  "@/components/ui/button": esm(button),
  "@/components/ui/card": esm(card),
  "@/components/ui/badge": esm(badge),
  "@/components/ui/input": esm(input),
  "@/components/ui/dialog": esm(dialog),
  "@/components/ui/alert-dialog": esm(alertDialog),
  "@/components/ui/select": esm(select),
  "@/components/ui/popover": esm(popover),
  "@/components/ui/tooltip": esm(tooltip),
  "@/components/ui/progress": esm(progress),
  "@/components/ui/scroll-area": esm(scrollArea),
  "@/components/ui/separator": esm(separator),
  "@/components/ui/collapsible": esm(collapsible),
  "@/components/ui/dropdown-menu": esm(dropdownMenu),
  "@/components/ui/context-menu": esm(contextMenu),
  "@/components/ui/sheet": esm(sheet),
  "@/components/ui/breadcrumb": esm(breadcrumb),
  "@/components/ui/attachment": esm(attachment),
  "@/components/ui/command": esm(command),
  "@/components/ui/sonner": esm(uiSonner),
  "@/components/reui/timeline": esm(timeline),
  "@/components/ui/editable-text": esm({ EditableText }),
};

export function requireModule(name: string): unknown {
  if (!Object.hasOwn(TABLE, name))
    throw new Error(`暂未提供依赖：${name}。请使用已支持的组件，或把组件实现放在同一段代码中。`);
  return TABLE[name];
}

Object.defineProperty(window, "ReadingReactRuntime", {
  value: Object.freeze({ requireModule, renderModule, useModuleState }),
  writable: false,
  configurable: false,
});
