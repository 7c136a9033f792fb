// Stands in for a page whose feature is not built yet, and says so plainly.
export function PendingFeature({ title, children }: { title: string; children: string }) {
  return (
    <section
      data-pending-feature=""
      className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center"
    >
      <h2 className="text-base font-semibold">{title}</h2>
      <p className="max-w-sm text-sm text-muted-foreground">{children}</p>
    </section>
  );
}
