import { describe, expect, it } from "vitest";
import { buildSettingsProblem } from "./buildCheck";

const jwt = (payload: object) => `x.${Buffer.from(JSON.stringify(payload)).toString("base64url")}.y`;
const URL_OK = "https://abc.supabase.co";

describe("console build settings", () => {
  it.each([
    ["no settings", undefined, undefined, /NORVIK_SERVICE_URL and NORVIK_SERVICE_KEY must be set/],
    ["no key", URL_OK, "", /NORVIK_SERVICE_KEY must be set/],
    ["no address", undefined, "sb_publishable_x", /NORVIK_SERVICE_URL must be set/],
    ["an address without a scheme", "abc.supabase.co", "sb_publishable_x", /not an http/],
    ["a secret key", URL_OK, "sb_secret_abcdefghijklmnopqrstuvwxyz012", /secret key/],
    ["a service role token", URL_OK, jwt({ role: "service_role" }), /"service_role" key/],
  ])("refuses %s", (_label, url, key, problem) => {
    expect(buildSettingsProblem(url, key)).toMatch(problem);
  });

  it.each([
    ["a publishable key", "sb_publishable_NorvikLocalDevelopmentOnly_Key1"],
    ["an anon token", jwt({ role: "anon" })],
  ])("accepts %s", (_label, key) => {
    expect(buildSettingsProblem(URL_OK, key)).toBeNull();
  });
});
