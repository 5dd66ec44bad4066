// The console's pages live in the address's fragment, so a static host needs
// no rewrite rules and the back button works.

export const TABS = ["rules", "programs", "today", "checklist", "usage", "report", "events", "settings"] as const;
export type Tab = (typeof TABS)[number];

export type Route =
  | { page: "pcs" }
  | { page: "pc"; pcId: string; tab: Tab }
  | { page: "family" }
  | { page: "notifications" }
  | { page: "invite"; token: string }
  | { page: "password" }
  | { page: "signup" }
  | { page: "forgot" };

const SIMPLE = ["family", "notifications", "password", "signup", "forgot"] as const;

export function parseRoute(hash: string): Route {
  const invite = /^#\/invite\/([A-Za-z0-9_-]{16,200})$/.exec(hash);
  if (invite) return { page: "invite", token: invite[1] as string };
  const simple = /^#\/([a-z]+)$/.exec(hash)?.[1];
  if (simple && (SIMPLE as readonly string[]).includes(simple)) return { page: simple as (typeof SIMPLE)[number] };
  const match = /^#\/pc\/([0-9a-fA-F-]{36})(?:\/([a-z]+))?$/.exec(hash);
  if (!match) return { page: "pcs" };
  const tab = (TABS as readonly string[]).includes(match[2] ?? "") ? (match[2] as Tab) : "rules";
  return { page: "pc", pcId: match[1] as string, tab };
}

export function routeHash(route: Route): string {
  switch (route.page) {
    case "pcs":
      return "#/";
    case "pc":
      return `#/pc/${route.pcId}/${route.tab}`;
    case "invite":
      return `#/invite/${route.token}`;
    default:
      return `#/${route.page}`;
  }
}
