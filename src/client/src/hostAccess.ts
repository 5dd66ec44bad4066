// How the client core uses the host's data store: reads never fail (they fall
// back), writes and log appends do, and a failure there stops the caller.
import type { AppFile, Host } from "./host";

export interface HostAccess {
  host: Host;
  readJson<T>(file: AppFile, fallback: T): Promise<unknown>;
  /** The file's value, null when it does not exist; rejects with the host's error otherwise. */
  readJsonStrict(file: AppFile): Promise<unknown>;
  /** Like readJson, but says why a file that exists could not be read (it does not parse, say). */
  readJsonChecked(file: AppFile): Promise<{ value: unknown; error: string | null }>;
  writeJson(file: AppFile, value: unknown): Promise<void>;
  appendLog(message: string, metadata?: Record<string, unknown>): Promise<void>;
}

export function createHostAccess(host: Host): HostAccess {
  return {
    host,
    async readJson<T>(file: AppFile, fallback: T): Promise<unknown> {
      try {
        const value = await host.invoke("read_app_json", { file });
        return value ?? fallback;
      } catch {
        return fallback;
      }
    },
    async readJsonStrict(file) {
      return (await host.invoke("read_app_json", { file })) ?? null;
    },
    async readJsonChecked(file) {
      try {
        return { value: (await host.invoke("read_app_json", { file })) ?? null, error: null };
      } catch (error) {
        return { value: null, error: error instanceof Error ? error.message : String(error) };
      }
    },
    async writeJson(file, value) {
      await host.invoke("write_app_json", { file, value });
    },
    async appendLog(message, metadata = {}) {
      await host.invoke("append_app_log", { message, metadata });
    },
  };
}
