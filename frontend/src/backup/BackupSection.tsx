import { useCallback, useEffect, useState } from 'react';
import { App, errorText, type BackupInfo } from '../backend';
import type { Language, Translate } from '../i18n';
import { fill } from '../i18n/t';
import { BackendText } from '../components/BackendText';
import { backupTime, countsLine, isolatedPath, restoredLine, restoreQuestion } from './backupText';
import { askConfirm } from '../components/ConfirmDialog';
import { k } from '../i18n';

interface Props {
  t: Translate;
  language: Language;
  /** After a restore: every view shows the restored data. */
  onRestored: () => void;
}

type Busy = '' | 'backup' | 'export' | 'restore';

/** What the last action left to say: a sentence of the page's, or a text from the backend. */
type Line = { said: string } | { failed: string } | null;

/** The "Backup" section of the settings dialog: make, save, list and restore backups. */
export function BackupSection({ t, language, onRestored }: Props) {
  const [list, setList] = useState<BackupInfo[]>([]);
  const [busy, setBusy] = useState<Busy>('');
  const [line, setLine] = useState<Line>(null);

  const reload = useCallback(async () => {
    try {
      setList((await App.ListBackups()) ?? []);
    } catch (err) {
      setLine({ failed: errorText(err) });
    }
  }, [t]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const run = async (what: Busy, work: () => Promise<string | null>) => {
    setBusy(what);
    setLine(null);
    try {
      const text = await work();
      if (text) setLine({ said: text });
    } catch (err) {
      setLine({ failed: errorText(err) });
    } finally {
      setBusy('');
      void reload();
    }
  };

  const backUpNow = () =>
    run('backup', async () => {
      const made = await App.CreateBackup();
      return fill(t('backup.done'), { path: isolatedPath(made.path) });
    });

  const saveBackup = () =>
    run('export', async () => {
      const made = await App.ExportBackup();
      return made ? fill(t('backup.done'), { path: isolatedPath(made.path) }) : null;
    });

  const restore = (info: BackupInfo) =>
    run('restore', async () => {
      if (info.error) throw new Error(info.error);
      if (!(await askConfirm(restoreQuestion(info, t, language), { yes: k('backup.restore_yes'), danger: true }))) return null;
      const restored = await App.RestoreBackup(info.path);
      onRestored();
      return restoredLine(restored, t, language);
    });

  const restoreFromFile = () =>
    run('restore', async () => {
      const chosen = await App.ChooseBackupFile();
      if (!chosen) return null;
      if (chosen.error) throw new Error(chosen.error);
      if (!(await askConfirm(restoreQuestion(chosen, t, language), { yes: k('backup.restore_yes'), danger: true }))) return null;
      const restored = await App.RestoreBackup(chosen.path);
      onRestored();
      return restoredLine(restored, t, language);
    });

  const newest = list.find((b) => !b.error);
  return (
    <section className="backup-section" aria-labelledby="backup-title">
      <h3 id="backup-title">{t('Backup')}</h3>
      <p className="muted" data-testid="last-backup">
        {t('Last backup')}: {newest ? backupTime(newest.createdAt, language) : t('No backups yet')}
      </p>
      <p className="muted" data-testid="before-restore-kept">
        {t('backup.keep_before_restore')}
      </p>
      <div className="backup-actions">
        <button type="button" className="btn" disabled={busy !== ''} onClick={() => void backUpNow()}>
          {busy === 'backup' ? t('Backing up…') : t('Back up now')}
        </button>
        <button type="button" className="btn" disabled={busy !== ''} onClick={() => void saveBackup()}>
          {t('Save a backup…')}
        </button>
        <button type="button" className="btn" disabled={busy !== ''} onClick={() => void restoreFromFile()}>
          {t('Restore from a file…')}
        </button>
      </div>
      {line ? (
        <div className="backup-line" role="status">
          {'said' in line ? line.said : <BackendText t={t} message={line.failed} />}
        </div>
      ) : null}
      {list.length > 0 ? (
        <ul className="backup-list">
          {list.map((b) => (
            <li key={b.path}>
              <span className="backup-when">{b.error ? t('backup.unreadable') : backupTime(b.createdAt, language)}</span>
              <span className="muted">
                {b.error ? <BackendText t={t} message={b.error} /> : countsLine(b, t, language)}
                {b.automatic ? ` · ${t('Automatic')}` : ''}
              </span>
              {b.error ? null : (
                <button type="button" className="btn small" disabled={busy !== ''} onClick={() => void restore(b)}>
                  {busy === 'restore' ? t('Restoring…') : t('Restore…')}
                </button>
              )}
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}
