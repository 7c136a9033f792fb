// The user's API keys: kept in the system keychain behind get_api_key / set_api_key, one
// entry per provider. Keys that older versions kept in the settings table are moved into
// the keychain on first read and their rows deleted. Outside the desktop shell every key
// reads as "" and nothing is stored.
import { getDatabase, readSetting } from "@/database";
import { invoke, isDesktopApp } from "@/lib/shell";
import { logFailure } from "@/lib/log-failure";

// The value of an older settings row; "" when there is none or anything fails.
export async function readLegacySetting(key: string): Promise<string> {
  try {
    const value: unknown = await readSetting(key);
    return typeof value === "string" ? value : "";
  } catch {
    return "";
  }
}

export async function deleteLegacySetting(key: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM settings WHERE key = ?", [key]);
}

export async function readApiKey(provider: string, legacySettingsKey?: string): Promise<string> {
  if (!isDesktopApp()) return "";
  let keychainRead = true;
  try {
    const key = await invoke("get_api_key", { provider });
    if (key) {
      // The keychain wins; a leftover row only goes (not waited for).
      if (legacySettingsKey)
        void deleteLegacySetting(legacySettingsKey).catch(
          logFailure("[apiKey]", "deleting the older settings row"),
        );
      return key;
    }
  } catch (error) {
    console.warn(`[apiKey] Keychain 读取失败（${provider}）:`, error);
    keychainRead = false;
  }
  if (!legacySettingsKey) return "";
  const legacy = await readLegacySetting(legacySettingsKey);
  if (!legacy) return "";
  // Move the key only when the keychain answered (and was empty); otherwise the row stays
  // for the next read to try again.
  if (keychainRead) {
    try {
      await invoke("set_api_key", { provider, key: legacy });
      await deleteLegacySetting(legacySettingsKey);
    } catch {
      // The row stays when storing failed; a failed delete is retried on the next read.
    }
  }
  return legacy;
}

// An empty key deletes the provider's entry. Rejects when the keychain write fails.
export async function storeApiKey(
  provider: string,
  key: string,
  legacySettingsKey?: string,
): Promise<void> {
  if (!isDesktopApp()) return;
  await invoke("set_api_key", { provider, key });
  if (legacySettingsKey) {
    try {
      await deleteLegacySetting(legacySettingsKey);
    } catch {
      // The keychain holds the key now; the row is deleted again on a later read.
    }
  }
}

export const getDeepSeekKey = (): Promise<string> => readApiKey("deepseek", "deepseek_api_key");
export const setDeepSeekKey = (key: string): Promise<void> =>
  storeApiKey("deepseek", key, "deepseek_api_key");

export const getDashScopeKey = (): Promise<string> => readApiKey("dashscope");
export const setDashScopeKey = (key: string): Promise<void> => storeApiKey("dashscope", key);

// Falls back to the older provider id "siliconflow-proxy" (and its settings row) and
// copies a key found there forward.
export async function getSiliconFlowKey(): Promise<string> {
  const key = await readApiKey("siliconflow");
  if (key) return key;
  const older = await readApiKey("siliconflow-proxy", "siliconflow_proxy_token");
  if (!older) return "";
  try {
    await storeApiKey("siliconflow", older);
  } catch {
    // The next read falls back again.
  }
  return older;
}

export async function setSiliconFlowKey(key: string): Promise<void> {
  // A cleared key stays cleared: the older entry goes too, or the next read would copy it
  // forward again. It goes first, so a failure leaves the key visibly set.
  if (key === "") await storeApiKey("siliconflow-proxy", "");
  await storeApiKey("siliconflow", key, "siliconflow_proxy_token");
}
