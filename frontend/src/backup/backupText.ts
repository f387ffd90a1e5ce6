import type { Language, Translate } from '../i18n';
import { countText } from '../i18n/plural';
import { fill } from '../i18n/t';
import type { BackupInfo } from '../backend';

/** A backup's moment in the reader's language and local time; the raw text when it is no date. */
export function backupTime(createdAt: string, language: Language): string {
  const when = new Date(createdAt);
  if (!createdAt || Number.isNaN(when.getTime())) return createdAt;
  return new Intl.DateTimeFormat(language === 'en' ? 'en-GB' : 'he-IL', { dateStyle: 'medium', timeStyle: 'short' }).format(when);
}

/** A path inside a right-to-left sentence, kept left to right as one piece. */
export function isolatedPath(path: string): string {
  return `\u2066${path}\u2069`;
}

function values(info: BackupInfo, t: Translate, language: Language) {
  return {
    date: backupTime(info.createdAt, language),
    cards: countText(t, 'cards', info.cards),
    photos: countText(t, 'photos', info.photos),
    pairs: countText(t, 'pairs', info.pairs),
    meetings: countText(t, 'meetings', info.meetings),
  };
}

export function countsLine(info: BackupInfo, t: Translate, language: Language): string {
  return fill(t('backup.counts'), values(info, t, language));
}

/** The question asked before a restore: which backup, and what it holds. */
export function restoreQuestion(info: BackupInfo, t: Translate, language: Language): string {
  return fill(t('backup.confirm'), values(info, t, language));
}

export function restoredLine(info: BackupInfo & { beforeRestore?: string }, t: Translate, language: Language): string {
  return fill(t('backup.restored'), { ...values(info, t, language), path: isolatedPath(info.beforeRestore ?? '') });
}
