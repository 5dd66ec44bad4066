// The one policy both readers import: the decision the PC enforces and the
// outlook the guardian's console shows from the same rules.
export * from "./policy";
export * from "./outlook";
export * from "./programGroups";
export * from "./groupLeft";
export * from "./alwaysAllowed";
export * from "./groupNotices.mjs";
