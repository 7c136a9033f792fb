// End-to-end runs check the error boundary with a real render error; this probe throws one
// on request. Only automation runs can reach the request (through the e2e entry points).
import { createStore, useStore } from "@/lib/store";

const faultStore = createStore<{ message: string | null }>(() => ({ message: null }));

export function raiseRenderFault(message: string): void {
  faultStore.setState({ message });
}

export function RenderFaultProbe() {
  const message = useStore(faultStore, (s) => s.message);
  if (message !== null) throw new Error(message);
  return null;
}
