import type { Language, Translate } from '../i18n';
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

/** Fills "{name}" places of a dictionary text. */
export function fill(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

function values(info: BackupInfo, language: Language) {
  return {
    date: backupTime(info.createdAt, language),
    cards: info.cards,
    photos: info.photos,
    pairs: info.pairs,
    meetings: info.meetings,
  };
}

export function countsLine(info: BackupInfo, t: Translate, language: Language): string {
  return fill(t('backup.counts'), values(info, language));
}

/** The question asked before a restore: which backup, and what it holds. */
export function restoreQuestion(info: BackupInfo, t: Translate, language: Language): string {
  return fill(t('backup.confirm'), values(info, language));
}

export function restoredLine(info: BackupInfo & { beforeRestore?: string }, t: Translate, language: Language): string {
  return fill(t('backup.restored'), { ...values(info, language), path: isolatedPath(info.beforeRestore ?? '') });
}
