// What a console build may be given. The key ends up in every visitor's
// browser, so only the public (publishable or anon) key is accepted.

export function buildSettingsProblem(url: string | undefined, key: string | undefined): string | null {
  const missing = [!url && "NORVIK_SERVICE_URL", !key && "NORVIK_SERVICE_KEY"].filter(Boolean);
  if (missing.length) {
    return (
      `console build: ${missing.join(" and ")} must be set (the service URL and its publishable key), ` +
      "for example NORVIK_SERVICE_URL=https://<project>.supabase.co NORVIK_SERVICE_KEY=sb_publishable_... npm run build"
    );
  }
  if (!/^https?:\/\/[^\s/]+/.test(url as string)) return `console build: NORVIK_SERVICE_URL is not an http(s) address: ${url}`;
  const k = key as string;
  if (k.startsWith("sb_secret_")) return "console build: NORVIK_SERVICE_KEY is a secret key; use the project's publishable key";
  const parts = k.split(".");
  if (parts.length === 3) {
    let role: unknown;
    try {
      role = (JSON.parse(Buffer.from(parts[1] as string, "base64url").toString("utf8")) as { role?: unknown }).role;
    } catch {
      role = undefined;
    }
    if (role !== undefined && role !== "anon") {
      return `console build: NORVIK_SERVICE_KEY is a "${String(role)}" key; use the project's publishable (anon) key`;
    }
  }
  return null;
}
