import { describe, expect, it } from 'vitest';
import { makeT } from './i18n';
import { syncResultLine } from './syncLine';

const en = makeT('en');

describe('syncResultLine', () => {
  it.each([
    [{ skipped: true, ok: true }, 'Sync skipped'],
    [{ ok: false, error: 'missing api key' }, 'Sync is on, but no access key for the website is set'],
    [{ ok: false, error: 'pull: something new' }, 'Something went wrong (pull: something new)'],
    [{ skipped: true, ok: true, busy: true }, 'Sync skipped: a pass is already running'],
    [{ ok: true, imported: 1, count: 3, stopped: true, notReached: 2 }, 'Imported: 1 · Stopped at the time limit; the rest come next pass'],
    [{ ok: false }, 'Sync failed'],
    [{ ok: true, imported: 2, updated: 0, skippedProfile: 1, errors: 0 }, 'Imported: 2 · Skipped: 1'],
    [{ ok: true, imported: 0, updated: 0, count: 0 }, 'Synced: 0'],
    [{ ok: true }, 'Synced: 0'],
  ])('%j', (res, line) => {
    expect(syncResultLine(res, en)).toBe(line);
  });

  it('speaks the current language', () => {
    expect(syncResultLine({ skipped: true }, makeT('he'))).toBe('סנכרון מדולג');
    expect(syncResultLine({ ok: false, error: 'missing api key' }, makeT('he'))).toBe('הסנכרון פעיל, אבל לא הוגדר מפתח גישה לאתר');
  });
});
