// The console's pages live in the address's fragment, so a static host needs
// no rewrite rules and the back button works.

export const TABS = ["rules", "today", "checklist", "usage", "events", "settings"] as const;
export type Tab = (typeof TABS)[number];

export type Route = { page: "pcs" } | { page: "pc"; pcId: string; tab: Tab };

export function parseRoute(hash: string): Route {
  const match = /^#\/pc\/([0-9a-fA-F-]{36})(?:\/([a-z]+))?$/.exec(hash);
  if (!match) return { page: "pcs" };
  const tab = (TABS as readonly string[]).includes(match[2] ?? "") ? (match[2] as Tab) : "rules";
  return { page: "pc", pcId: match[1] as string, tab };
}

export function routeHash(route: Route): string {
  return route.page === "pcs" ? "#/" : `#/pc/${route.pcId}/${route.tab}`;
}
