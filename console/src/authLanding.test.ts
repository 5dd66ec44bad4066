import { describe, expect, it } from "vitest";
import { invitationInSearch, readAuthLanding } from "./authLanding";
import { LINK_EXPIRED } from "./messages";

describe("what a mail's link brings back", () => {
  it("reads the session and its kind from the fragment", () => {
    expect(readAuthLanding("#access_token=a.b.c&expires_in=3600&refresh_token=r1&token_type=bearer&type=recovery")).toEqual({
      kind: "session",
      type: "recovery",
      accessToken: "a.b.c",
      refreshToken: "r1",
    });
  });

  it("turns an expired or used link into one message, and leaves the console's own pages alone", () => {
    expect(readAuthLanding("#error=access_denied&error_code=otp_expired&error_description=x")).toEqual({ kind: "error", message: LINK_EXPIRED });
    expect(readAuthLanding("#/pc/1234/rules")).toBeNull();
    expect(readAuthLanding("#access_token=only")).toBeNull();
  });

  it("takes an invitation token from the query only in its own form", () => {
    const token = "ab".repeat(32);
    expect(invitationInSearch(`?invite=${token}`)).toBe(token);
    expect(invitationInSearch("?invite=<script>")).toBeNull();
    expect(invitationInSearch("")).toBeNull();
  });
});
