import type { SyncResult } from './backend';
import type { Translate } from './i18n';

function count(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

/** The one-line summary of a sync pass shown under the settings dialog's buttons. */
export function syncResultLine(r: SyncResult | null | undefined, t: Translate): string {
  const res = r ?? {};
  if (res.skipped === true) return t(res.busy === true ? 'Sync skipped: a pass is already running' : 'Sync skipped');
  if (res.ok === false) return res.error ? String(res.error) : t('Sync failed');
  const parts: Array<[string, unknown]> = [
    ['Imported', res.imported],
    ['Updated', res.updated],
    ['Skipped', res.skippedProfile],
    ['Errors', res.errors],
  ];
  const shown = parts.filter(([, v]) => count(v) !== 0).map(([k, v]) => `${t(k)}: ${count(v)}`);
  if (res.stopped === true) shown.push(t('Stopped at the time limit; the rest come next pass'));
  if (shown.length > 0) return shown.join(' · ');
  return `${t('Synced')}: ${count(res.count)}`;
}
