// Catches render errors anywhere below it and shows a fallback until the page is reloaded;
// a reload starts again from the first route.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Card, CardContent } from "@/components/ui/card";

export interface RenderErrorReport {
  message: string;
  stack?: string;
  componentStack?: string | null;
}

// The hook where a render error would be reported; nothing is sent, stored or logged.
export function reportRenderError(_report: RenderErrorReport): void {}

interface State {
  hasError: boolean;
  error: Error | null;
}

export class AppErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { hasError: false, error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { hasError: true, error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const e = error instanceof Error ? error : new Error(String(error));
    reportRenderError({
      message: e.message || "React component error",
      stack: e.stack,
      componentStack: info.componentStack,
    });
  }

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    return <ErrorFallback />;
  }
}

function ErrorFallback() {
  return (
    <div className="flex h-screen w-screen items-center justify-center bg-background p-6">
      <Card role="alert" className="w-full max-w-sm items-center text-center">
        <CardContent className="flex flex-col items-center gap-2">
          <h1 className="text-lg font-semibold">应用出错了</h1>
          <p className="text-sm text-muted-foreground">遇到了未预期的问题，请尝试重新加载</p>
          <Button className="mt-2" onClick={() => window.location.reload()}>
            重新加载
          </Button>
        </CardContent>
      </Card>
    </div>
  );
}
