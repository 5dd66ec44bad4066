// The renderer sets only string-valued unknown attributes, so a covered part
// of the page gets inert="" and an uncovered one no attribute at all.
declare module "react" {
  // A merged declaration must repeat the type parameter, used or not.
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  interface HTMLAttributes<T> {
    inert?: "" | undefined;
  }
}

export function inert(covered: boolean): "" | undefined {
  return covered ? "" : undefined;
}
