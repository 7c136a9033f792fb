// The switch on window.__vantle_e2e (automation only) that points the native side's speech
// service at a local fake; the native side grants it only to automation-driven runs.
import { callBridge, registerE2e } from "@/lib/shell";

export function registerTranscriptionE2e(): void {
  registerE2e({
    setNativeServiceBaseUrls: (urls: { speech?: string | null }) =>
      callBridge("plugin:automation|set_service_base_urls", urls),
  });
}
