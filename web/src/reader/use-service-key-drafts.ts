// The translation services' keys as the reader's settings sheet edits them: drafts of the
// stored keys, saved to the keychain on request; the sheet closes a moment after the
// DeepSeek key is saved.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { getSiliconFlowKey, setSiliconFlowKey } from "@/ai/api-keys";
import { useStore } from "@/lib/store";
import { translationStore } from "./translation-store";

const SETTINGS_CLOSE_AFTER_SAVE_MS = 1000;

export interface ServiceKeyDrafts {
  apiKeyDraft: string;
  setApiKeyDraft(text: string): void;
  proxyTokenDraft: string;
  setProxyTokenDraft(text: string): void;
  handleSaveApiKey(): Promise<boolean>;
  handleSaveProxyToken(): Promise<boolean>;
}

export function useServiceKeyDrafts(setSettingsOpen: (open: boolean) => void): ServiceKeyDrafts {
  const apiKey = useStore(translationStore, (s) => s.apiKey);
  const [apiKeyDraft, setApiKeyDraft] = useState(apiKey);
  // A key that reaches the store replaces the draft.
  const [draftOf, setDraftOf] = useState(apiKey);
  if (draftOf !== apiKey) {
    setDraftOf(apiKey);
    setApiKeyDraft(apiKey);
  }
  const [proxyTokenDraft, setProxyTokenDraft] = useState("");
  useEffect(() => {
    void translationStore.getState().loadApiKey();
    getSiliconFlowKey().then(
      (key) => key && setProxyTokenDraft(key),
      () => {},
    );
  }, []);

  const settingsTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (settingsTimer.current !== null) clearTimeout(settingsTimer.current);
    },
    [],
  );

  const handleSaveApiKey = useCallback(async () => {
    try {
      await translationStore.getState().setApiKey(apiKeyDraft);
    } catch (e) {
      console.error("[reader] 保存 DeepSeek API Key 失败:", e);
      toast.error("保存失败：无法写入 Keychain");
      return false;
    }
    if (settingsTimer.current !== null) clearTimeout(settingsTimer.current);
    settingsTimer.current = setTimeout(() => setSettingsOpen(false), SETTINGS_CLOSE_AFTER_SAVE_MS);
    return true;
  }, [apiKeyDraft, setSettingsOpen]);

  const handleSaveProxyToken = useCallback(async () => {
    try {
      await setSiliconFlowKey(proxyTokenDraft);
      return true;
    } catch (e) {
      console.error("[reader] 保存硅基流动 API Key 失败:", e);
      toast.error("保存失败：无法写入 Keychain");
      return false;
    }
  }, [proxyTokenDraft]);

  return {
    apiKeyDraft,
    setApiKeyDraft,
    proxyTokenDraft,
    setProxyTokenDraft,
    handleSaveApiKey,
    handleSaveProxyToken,
  };
}
