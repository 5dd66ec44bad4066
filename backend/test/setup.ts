// Every test runs from the same loopback address, so the failed registrations
// of one test would count against the next one's attempt limit; each test
// starts with none recorded. Each test also reads the service's clock, from
// which the tests take their dates.
import { beforeEach } from "vitest";
import { SERVICE_CLOCK_QUERY, setServiceClock, sql } from "./helpers";

beforeEach(async () => {
  setServiceClock(await sql(`delete from norvik.registration_failures; ${SERVICE_CLOCK_QUERY}`));
});
