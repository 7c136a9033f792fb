import { Dialog as SheetPrimitive } from "@base-ui/react/dialog";
import { cn, type WithClassName } from "@/lib/utils";

function Sheet(props: SheetPrimitive.Root.Props) {
  return <SheetPrimitive.Root {...props} />;
}

function SheetTrigger(props: SheetPrimitive.Trigger.Props) {
  return <SheetPrimitive.Trigger {...props} />;
}

function SheetClose(props: SheetPrimitive.Close.Props) {
  return <SheetPrimitive.Close {...props} />;
}

// The panel stands at the right edge; `side` "left" mirrors it (the sidebar's narrow-window drawer).
type SheetContentProps = WithClassName<SheetPrimitive.Popup.Props> & { side?: "right" | "left" };

function SheetContent({ className, side = "right", ...props }: SheetContentProps) {
  return (
    <SheetPrimitive.Portal>
      <SheetPrimitive.Backdrop className="fixed inset-0 z-50 bg-black/20 duration-200 data-open:animate-in data-open:fade-in-0 data-closed:animate-out data-closed:fade-out-0" />
      <SheetPrimitive.Popup
        data-side={side}
        className={cn(
          "fixed inset-y-0 z-50 flex h-full w-80 flex-col overflow-y-auto border-border/40 bg-background shadow-xl outline-none duration-200 data-open:animate-in data-closed:animate-out data-[side=left]:left-0 data-[side=left]:border-r data-[side=left]:data-open:slide-in-from-left data-[side=left]:data-closed:slide-out-to-left data-[side=right]:right-0 data-[side=right]:border-l data-[side=right]:data-open:slide-in-from-right data-[side=right]:data-closed:slide-out-to-right",
          className,
        )}
        {...props}
      />
    </SheetPrimitive.Portal>
  );
}

export { Sheet, SheetTrigger, SheetClose, SheetContent };
