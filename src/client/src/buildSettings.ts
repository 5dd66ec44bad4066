// The backend service's address and public key are fixed at build time
// (NORVIK_SERVICE_URL / NORVIK_SERVICE_KEY); without them the build talks to
// the local development stand-in.
export interface ServiceSettings {
  url: string;
  key: string;
}

const LOCAL_URL = "http://127.0.0.1:54321";
const LOCAL_KEY = "sb_publishable_NorvikLocalDevelopmentOnly_Key1";

// Read member by member so that the build replaces each with its text.
export function serviceSettings(): ServiceSettings {
  return {
    url: import.meta.env.NORVIK_SERVICE_URL || LOCAL_URL,
    key: import.meta.env.NORVIK_SERVICE_KEY || LOCAL_KEY,
  };
}
