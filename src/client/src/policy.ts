// The policy model lives in the shared package the guardian's console reads
// too; the interface's modules keep importing it from here.
export * from "@norvik/policy";
