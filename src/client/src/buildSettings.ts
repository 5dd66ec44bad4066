// The backend service's address and public key are fixed at build time
// (NORVIK_SERVICE_URL / NORVIK_SERVICE_KEY). A production build refuses to be
// made without them (vite.config.ts); the development server and the tests
// fall back to the local stand-in.
export interface ServiceSettings {
  url: string;
  key: string;
}

export const LOCAL_URL = "http://127.0.0.1:54321";
export const LOCAL_KEY = "sb_publishable_NorvikLocalDevelopmentOnly_Key1";

export const MISSING_SETTINGS_TEXT =
  "NORVIK_SERVICE_URL and NORVIK_SERVICE_KEY must be set for a production build " +
  "(for the local stand-in: the two lines that backend/dev/start prints).";

// Read member by member so that the build replaces each with its text.
export function serviceSettings(): ServiceSettings {
  const url = import.meta.env.NORVIK_SERVICE_URL;
  const key = import.meta.env.NORVIK_SERVICE_KEY;
  if (url && key) return { url, key };
  if (import.meta.env.PROD) throw new Error(MISSING_SETTINGS_TEXT);
  return { url: url || LOCAL_URL, key: key || LOCAL_KEY };
}
