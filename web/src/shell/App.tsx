export function App() {
  return (
    <main className="flex h-screen items-center justify-center text-neutral-700">
      <h1 className="text-2xl">栖页</h1>
    </main>
  );
}
