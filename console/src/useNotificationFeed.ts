// The signed-in guardian's notifications, asked for on the pages' period: the
// unread count (also in the tab's title), the latest items, and a browser
// notification for each one that arrives while the console is open, once
// the guardian has allowed them.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ConsoleApi } from "./api";
import { highestId, newArrivals, notificationText, tabTitle, type NotificationItem } from "./notifications";
import { REFRESH_MS } from "./pcViews";

export interface NotificationFeed {
  unread: number;
  items: NotificationItem[] | null;
  error: string;
  reload: () => Promise<void>;
}

const LIST_SIZE = 50;

function raise(item: NotificationItem): void {
  if (typeof Notification === "undefined" || Notification.permission !== "granted") return;
  const { title, body } = notificationText(item);
  try {
    new Notification(title, { body, tag: `norvik-${item.id}`, lang: "ko" });
  } catch {
    // Some browsers allow notifications only from a service worker; the badge still shows.
  }
}

export function useNotificationFeed(api: ConsoleApi, onSignedOut: (message: string) => void): NotificationFeed {
  const [unread, setUnread] = useState(0);
  const [items, setItems] = useState<NotificationItem[] | null>(null);
  const [error, setError] = useState("");
  const seenUpTo = useRef<number | null>(null);
  const signedOutRef = useRef(onSignedOut);
  signedOutRef.current = onSignedOut;

  const reload = useCallback(async () => {
    const [count, list] = await Promise.all([api.unreadCount(), api.notifications(LIST_SIZE)]);
    for (const r of [count, list]) {
      if (!r.ok) {
        if (r.signedOut) signedOutRef.current(r.message);
        setError(r.message);
        return;
      }
    }
    if (!count.ok || !list.ok) return;
    setError("");
    setUnread(count.value);
    setItems(list.value);
    for (const item of newArrivals(list.value, seenUpTo.current)) raise(item);
    seenUpTo.current = highestId(list.value, seenUpTo.current) ?? 0;
  }, [api]);

  useEffect(() => {
    void reload();
    const timer = setInterval(() => void reload(), REFRESH_MS);
    return () => clearInterval(timer);
  }, [reload]);

  // Signed out, the tab no longer counts anything.
  useEffect(() => {
    const before = document.title;
    return () => {
      document.title = before;
    };
  }, []);
  useEffect(() => {
    document.title = tabTitle(unread);
  }, [unread]);

  return { unread, items, error, reload };
}
