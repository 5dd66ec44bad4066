// Every test runs from the same loopback address, so the failed registrations
// of one test would count against the next one's attempt limit; each test
// starts with none recorded.
import { beforeEach } from "vitest";
import { sql } from "./helpers";

beforeEach(async () => {
  await sql("delete from norvik.registration_failures");
});
