// The PC client may only hold the service's public (anonymous) key: a secret
// key or a privileged JWT on a child's PC would hand out the guardian's data.

/** Every refusal holds this text, which tells it apart from other failures. */
export const KEY_REFUSAL_MARK = "key를 사용할 수 없습니다";

export class ServiceKeyError extends Error {
  override name = "ServiceKeyError";
}

function decodeBase64Url(part: string): string {
  const base64 = part.replace(/-/g, "+").replace(/_/g, "/");
  const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}

/** The "role" a JWT-shaped key names, or undefined when it names none or does not decode. */
function jwtRole(key: string): unknown {
  const parts = key.split(".");
  if (parts.length !== 3) return undefined;
  try {
    const payload: unknown = JSON.parse(decodeBase64Url(parts[1] ?? ""));
    return typeof payload === "object" && payload !== null ? (payload as { role?: unknown }).role : undefined;
  } catch {
    return undefined;
  }
}

/** Throws a ServiceKeyError when the key must not be used by the PC client. */
export function checkServiceKey(key: string): void {
  if (key.startsWith("sb_secret_")) {
    throw new ServiceKeyError(
      `PC 클라이언트에서는 secret ${KEY_REFUSAL_MARK}. anon public key를 사용해 주세요.`,
    );
  }
  const role = jwtRole(key);
  if (role !== undefined && role !== "anon") {
    throw new ServiceKeyError(
      `PC 클라이언트에서는 ${typeof role === "string" ? role : JSON.stringify(role)} role의 ${KEY_REFUSAL_MARK}. anon public key를 사용해 주세요.`,
    );
  }
}
