import { describe, expect, it } from "vitest";
import { checkServiceKey, KEY_REFUSAL_MARK, ServiceKeyError } from "./serviceKey";

const b64url = (text: string) => Buffer.from(text, "utf8").toString("base64url");
const jwt = (payload: string) => `${b64url('{"alg":"HS256","typ":"JWT"}')}.${b64url(payload)}.signature`;

describe("checkServiceKey", () => {
  it.each([
    ["the local publishable key", "sb_publishable_NorvikLocalDevelopmentOnly_Key1"],
    ["a publishable key with _ and - in its random part", "sb_publishable_a_b-c_d-e_f-g_h-i_j-k_l-m_n-o_p"],
    ["an anon JWT", jwt('{"role":"anon","iss":"supabase"}')],
    ["a JWT without a role", jwt('{"iss":"supabase"}')],
    ["a JWT whose payload does not decode", "eyJhbGciOiJIUzI1NiJ9.@@@.sig"],
    ["a JWT whose payload is not JSON", `x.${b64url("not json")}.y`],
  ])("accepts %s", (_name, key) => {
    expect(() => checkServiceKey(key)).not.toThrow();
  });

  it.each([
    ["a secret key", "sb_secret_0123456789abcdefghijklmnopqrs", "secret"],
    ["a service_role JWT", jwt('{"role":"service_role"}'), "service_role"],
    ["an authenticated JWT", jwt('{"role":"authenticated"}'), "authenticated"],
    ["a JWT whose role is not text", jwt('{"role":{"name":"service_role"}}'), '{"name":"service_role"}'],
  ])("refuses %s, naming what it is", (_name, key, named) => {
    let caught: unknown;
    try {
      checkServiceKey(key);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(ServiceKeyError);
    const message = (caught as Error).message;
    expect(message).toContain(KEY_REFUSAL_MARK);
    expect(message).toContain(named);
    expect(message).toContain("anon");
  });
});
