import { useState } from 'react';
import { App, errorText, type BackupInfo, type DatabaseStatus, type DataProblem } from '../backend';
import { k, type Language, type Translate } from '../i18n';
import { backupTime, countsLine, restoredLine, restoreQuestion } from './backupText';
import { askConfirm, ConfirmHost } from '../components/ConfirmDialog';

interface Props {
  t: Translate;
  language: Language;
  status: DatabaseStatus;
  onLanguage: (language: Language) => void;
}

// What went wrong, in the user's words, for each reason the backend gives.
const PROBLEMS: Record<DataProblem, string> = {
  damaged: k('unusable.damaged'),
  not_a_database: k('unusable.not_a_database'),
  unreadable: k('unusable.unreadable'),
  open_failed: k('unusable.open_failed'),
  folder: k('unusable.folder'),
  folder_unwritable: k('unusable.folder_unwritable'),
};

/**
 * The whole page when the cards cannot be opened: what is wrong, where the file is, and the
 * newest backups to restore. Nothing has written to the file; a restore sets it aside.
 */
export function UnusableData({ t, language, status, onLanguage }: Props) {
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState('');
  const [restored, setRestored] = useState(false);
  const problem = status.problem ?? 'open_failed';
  const folderProblem = problem === 'folder' || problem === 'folder_unwritable';
  const backups = status.backups ?? [];

  const restore = async (choose: () => Promise<BackupInfo | null>) => {
    setBusy(true);
    setLine('');
    try {
      const info = await choose();
      if (!info) return;
      if (info.error) throw new Error(info.error);
      if (!(await askConfirm(restoreQuestion(info, t, language), { yes: k('backup.restore_yes'), danger: true }))) return;
      const done = await App.RestoreBackup(info.path);
      setRestored(true);
      setLine(restoredLine(done, t, language));
    } catch (err) {
      setLine(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="unusable-data" aria-labelledby="unusable-title">
      <div className="unusable-top">
        <h1 id="unusable-title">{t('unusable.title')}</h1>
        <button type="button" className="btn small" onClick={() => onLanguage(language === 'he' ? 'en' : 'he')}>
          {language === 'he' ? 'English' : 'עברית'}
        </button>
      </div>
      <p>{t(PROBLEMS[problem] ?? PROBLEMS.open_failed)}</p>
      {status.path || status.folder ? (
        <p>
          {t(folderProblem ? 'unusable.folder_is' : 'unusable.file_is')}: <bdi dir="ltr">{(folderProblem ? status.folder : status.path) || status.path}</bdi>
        </p>
      ) : null}
      {status.detail ? (
        <p className="muted">
          {t('unusable.detail')}: <bdi dir="ltr">{status.detail}</bdi>
        </p>
      ) : null}
      {folderProblem ? (
        <p>{t('unusable.folder_fix')}</p>
      ) : (
        <>
          <p>{t('unusable.untouched')}</p>
          {restored ? null : (
            <section aria-labelledby="unusable-backups">
              <h2 id="unusable-backups">{t('unusable.backups_title')}</h2>
              {backups.length === 0 ? <p>{t('unusable.no_backups')}</p> : null}
              <ul className="backup-list">
                {backups.map((b) => (
                  <li key={b.path}>
                    <span className="backup-when">{backupTime(b.createdAt, language)}</span>
                    <span className="muted">{countsLine(b, t, language)}</span>
                    <button type="button" className="btn small primary" disabled={busy} onClick={() => void restore(async () => b)}>
                      {busy ? t('Restoring…') : t('unusable.restore')}
                    </button>
                  </li>
                ))}
              </ul>
              <button type="button" className="btn" disabled={busy} onClick={() => void restore(() => App.ChooseBackupFile())}>
                {t('Restore from a file…')}
              </button>
            </section>
          )}
        </>
      )}
      {line ? (
        <p className="backup-line" role="status">
          {line}
        </p>
      ) : null}
      {restored ? (
        <button type="button" className="btn primary" onClick={() => window.location.reload()}>
          {t('unusable.open_cards')}
        </button>
      ) : null}
      {!restored && !folderProblem ? <p className="muted">{t('unusable.restart_hint')}</p> : null}
      {/* This screen stands instead of the shell, so it hosts its own questions. */}
      <ConfirmHost t={t} />
    </main>
  );
}
