import type { SyncResult } from './backend';
import type { Translate } from './i18n';
import { k, translateRefusal } from './i18n';

function count(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

/** The one-line summary of a sync pass shown under the settings dialog's buttons. */
export function syncResultLine(r: SyncResult | null | undefined, t: Translate): string {
  const res = r ?? {};
  if (res.skipped === true) return t(res.busy === true ? 'Sync skipped: a pass is already running' : 'Sync skipped');
  // A missing key or an unset service is said in the user's words; other errors as they came.
  if (res.ok === false) return res.error ? translateRefusal(String(res.error), t) : t('Sync failed');
  const parts: Array<[string, unknown]> = [
    [k('Imported'), res.imported],
    [k('Updated'), res.updated],
    [k('Skipped'), res.skippedProfile],
    [k('Errors'), res.errors],
  ];
  const shown = parts.filter(([, v]) => count(v) !== 0).map(([k, v]) => `${t(k)}: ${count(v)}`);
  if (res.stopped === true) shown.push(t('Stopped at the time limit; the rest come next pass'));
  if (shown.length > 0) return shown.join(' · ');
  return `${t('Synced')}: ${count(res.count)}`;
}
