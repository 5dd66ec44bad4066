// The two sender procedures, called with the project's secret (service role)
// key, which the hosted platform and the stand-in's gateway both take as the
// apikey header.

async function rpc(settings, fn, args) {
  const res = await fetch(`${settings.url}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: {
      apikey: settings.key,
      ...(settings.key.startsWith("sb_") ? {} : { Authorization: `Bearer ${settings.key}` }),
      "Content-Type": "application/json",
      "Content-Profile": "public",
    },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${fn} answered ${res.status}: ${text.slice(0, 300)}`);
  return text ? JSON.parse(text) : null;
}

/** Batches of unsent notifications, one per guardian (or invitation). */
export const takeMails = (settings, limit) => rpc(settings, "norvik_sender_take_mails", { p_limit: limit });

export const markSent = (settings, notificationIds, guardianId) =>
  rpc(settings, "norvik_sender_mark_sent", { p_notification_ids: notificationIds, p_guardian_id: guardianId ?? null });
