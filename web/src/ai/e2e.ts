// The AI clients on window.__vantle_e2e for end-to-end runs (automation only), with the
// switch that points them at the local fake services.
import { setServiceBaseUrls } from "@/config/services";
import { registerE2e } from "@/lib/shell";
import { embedTexts } from "./embedding";
import { callLlm, hasProviderKey } from "./llm";
import { translateText } from "./translate";

export function registerAiE2e(): void {
  registerE2e({ setServiceBaseUrls, callLlm, hasProviderKey, translateText, embedTexts });
}
