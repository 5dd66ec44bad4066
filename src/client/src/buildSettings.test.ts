import { afterEach, describe, expect, it, vi } from "vitest";
import { serviceSettings } from "./buildSettings";

afterEach(() => {
  vi.unstubAllEnvs();
});

describe("service settings", () => {
  it("default to the local stand-in", () => {
    vi.stubEnv("NORVIK_SERVICE_URL", "");
    vi.stubEnv("NORVIK_SERVICE_KEY", "");
    expect(serviceSettings()).toEqual({
      url: "http://127.0.0.1:54321",
      key: "sb_publishable_NorvikLocalDevelopmentOnly_Key1",
    });
  });

  it("take a guardian's build values", () => {
    vi.stubEnv("NORVIK_SERVICE_URL", "https://family.example.co");
    vi.stubEnv("NORVIK_SERVICE_KEY", "sb_publishable_abcdefghijklmnopqrstuvwxyz01234");
    expect(serviceSettings()).toEqual({
      url: "https://family.example.co",
      key: "sb_publishable_abcdefghijklmnopqrstuvwxyz01234",
    });
  });

  it("are required in a production bundle", () => {
    vi.stubEnv("PROD", true);
    vi.stubEnv("NORVIK_SERVICE_URL", "");
    vi.stubEnv("NORVIK_SERVICE_KEY", "sb_publishable_abcdefghijklmnopqrstuvwxyz01234");
    expect(() => serviceSettings()).toThrow("NORVIK_SERVICE_URL and NORVIK_SERVICE_KEY must be set");
  });
});
