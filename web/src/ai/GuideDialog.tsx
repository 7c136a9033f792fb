// A guide that ships with the app, shown in a dialog of its own: the documents the
// connection panel names (the browser extension's and the MCP bridge's set-up).
import Markdown from "react-markdown";
import { Dialog, DialogContent, DialogTitle } from "@/components/ui/dialog";
import extensionReadme from "./guides/extension-readme.md?raw";
import mcpBridgeGuide from "./guides/mcp-bridge-guide.md?raw";

export const GUIDES = {
  "extension/README.md": extensionReadme,
  "docs/mcp桥安装指南.md": mcpBridgeGuide,
} as const;

export type GuideName = keyof typeof GUIDES;

export function GuideDialog({ name, onClose }: { name: GuideName | null; onClose(): void }) {
  return (
    <Dialog open={name !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-h-[85vh] overflow-y-auto sm:max-w-xl">
        <DialogTitle className="sr-only">{name}</DialogTitle>
        {name !== null && (
          <div className="prose prose-sm max-w-none">
            <Markdown>{GUIDES[name]}</Markdown>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
