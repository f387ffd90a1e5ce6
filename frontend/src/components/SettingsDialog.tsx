import type { Language, Translate } from '../i18n';
import type { StartView, Theme } from '../settings';
import { LoaderCircle } from 'lucide-react';
import { Modal } from './Modal';
import { BackupSection } from '../backup/BackupSection';
import { OutboxPanel } from '../sync/OutboxPanel';

export interface SettingsValues {
  language: Language;
  theme: Theme;
  syncEnabled: boolean;
  /** A new access key for the website; empty keeps the one in use. Never filled from the backend. */
  syncKey: string;
  startView: StartView;
  /** Days without a meeting or a change after which a pair in meetings waits for the matchmaker. */
  waitingDays: number;
}

/** The built-in address of a build that was given no service lies under ".invalid". */
export function hasSyncService(url: string): boolean {
  return !/^[a-z]+:\/\/[^/?#]*\.invalid(?:[:/?#]|$)/i.test(url.trim());
}

interface Props {
  t: Translate;
  values: SettingsValues;
  onChange: (v: SettingsValues) => void;
  onPreviewTheme: (theme: Theme) => void;
  onSave: () => void;
  onCancel: () => void;
  /** The web service's address built into the program; shown, never edited. */
  syncUrl: string;
  syncing: boolean;
  syncLine: string;
  onSyncNow: () => void;
  /** The language in force (dates of backups), not the one being chosen. */
  language: Language;
  onRestored: () => void;
}

export function SettingsDialog({ t, values, onChange, onPreviewTheme, onSave, onCancel, syncUrl, syncing, syncLine, onSyncNow, language, onRestored }: Props) {
  return (
    <Modal
      title={t('General Settings')}
      label={t('General Settings')}
      onClose={onCancel}
      actions={
        <>
          <button type="button" className="btn" disabled={syncing} aria-busy={syncing || undefined} onClick={onSyncNow}>
            {syncing ? <LoaderCircle size={16} className="spinner" aria-hidden="true" /> : null} {t('Sync now')}
          </button>
          <button type="button" className="btn" onClick={onCancel}>
            {t('Cancel')}
          </button>
          <button type="button" className="btn primary" onClick={onSave}>
            {t('Save')}
          </button>
        </>
      }
      below={syncLine ? <div className="sync-line" role="status">{syncLine}</div> : null}
    >
      <label className="field">
        <span>{t('Language')}</span>
        <select
          name="language"
          value={values.language}
          onChange={(e) => onChange({ ...values, language: e.target.value === 'en' ? 'en' : 'he' })}
        >
          <option value="he">{t('Hebrew')}</option>
          <option value="en">{t('English')}</option>
        </select>
      </label>
      <label className="field">
        <span>{t('Theme')}</span>
        <select
          name="theme"
          value={values.theme}
          onChange={(e) => {
            const theme = e.target.value as Theme;
            onChange({ ...values, theme });
            onPreviewTheme(theme);
          }}
        >
          <option value="dark">{t('Dark')}</option>
          <option value="light">{t('Light')}</option>
          <option value="system">{t('System')}</option>
        </select>
      </label>
      <label className="field">
        <span>{t('Open at start')}</span>
        <select
          name="startView"
          value={values.startView}
          onChange={(e) => onChange({ ...values, startView: e.target.value === 'today' ? 'today' : 'search' })}
        >
          <option value="search">{t('Search')}</option>
          <option value="today">{t('Today')}</option>
        </select>
      </label>
      <label className="field">
        <span>{t('Waiting for you after (days)')}</span>
        <input
          name="waitingDays"
          type="number"
          min={1}
          max={365}
          dir="ltr"
          value={values.waitingDays}
          onChange={(e) => onChange({ ...values, waitingDays: Math.trunc(Number(e.target.value)) || 0 })}
        />
      </label>
      <section className="sync-section">
        <h3>{t('Web sync')}</h3>
        <label className="check">
          <input
            type="checkbox"
            name="syncEnabled"
            checked={values.syncEnabled}
            onChange={(e) => onChange({ ...values, syncEnabled: e.target.checked })}
          />
          <span>{t('Enable sync')}</span>
        </label>
        {syncUrl === '' ? null : hasSyncService(syncUrl) ? (
          <label className="field">
            <span>{t('Sync URL')}</span>
            <input name="syncUrl" className="readonly" dir="ltr" value={syncUrl} disabled readOnly tabIndex={-1} />
          </label>
        ) : (
          <p className="muted" data-testid="no-sync-service">
            {t('sync.no_service')}
          </p>
        )}
        <label className="field">
          <span>{t('Sync key')}</span>
          <input
            name="syncKey"
            type="password"
            dir="ltr"
            autoComplete="off"
            spellCheck={false}
            value={values.syncKey}
            onChange={(e) => onChange({ ...values, syncKey: e.target.value })}
          />
          <small className="hint">{t('Sync key hint')}</small>
        </label>
        <OutboxPanel t={t} language={language} passLine={syncLine} />
      </section>
      <BackupSection t={t} language={language} onRestored={onRestored} />
    </Modal>
  );
}
