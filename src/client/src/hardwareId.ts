// The PC's hardware identity as the host reports it: the digest of the machine's own id, which the
// child cannot change. Every call to the service carries it, so a PC bound to a family answers only
// calls made on that PC, whatever happens to config.json.
const DIGEST = /^[0-9a-f]{64}$/;

/** The host's answer when it is a digest; anything else counts as no identity. */
export function hardwareIdOf(answer: unknown): string | null {
  return typeof answer === "string" && DIGEST.test(answer) ? answer : null;
}

/** The call's parameters with the identity added; unchanged without one (older hosts, the preview). */
export function withHardwareId<P extends object>(params: P, hardwareId: string | null): P & { p_hardware_id?: string } {
  return hardwareId === null ? params : { ...params, p_hardware_id: hardwareId };
}
