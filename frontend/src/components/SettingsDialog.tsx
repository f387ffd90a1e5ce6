import type { ReactNode } from 'react';
import type { Language, Translate } from '../i18n';
import type { Theme } from '../settings';
import { Modal } from './Modal';

export interface SettingsValues {
  language: Language;
  theme: Theme;
  syncEnabled: boolean;
}

interface Props {
  t: Translate;
  values: SettingsValues;
  onChange: (v: SettingsValues) => void;
  onPreviewTheme: (theme: Theme) => void;
  onSave: () => void;
  onCancel: () => void;
  /** The web-sync section and its buttons, supplied by whoever owns sync. */
  syncSection?: ReactNode;
  syncButtons?: ReactNode;
  footer?: ReactNode;
}

export function SettingsDialog({ t, values, onChange, onPreviewTheme, onSave, onCancel, syncSection, syncButtons, footer }: Props) {
  return (
    <Modal
      title={t('General Settings')}
      label={t('General Settings')}
      onClose={onCancel}
      actions={
        <>
          {syncButtons}
          <button type="button" className="btn" onClick={onCancel}>
            {t('Cancel')}
          </button>
          <button type="button" className="btn primary" onClick={onSave}>
            {t('Save')}
          </button>
        </>
      }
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
      {syncSection}
      {footer}
    </Modal>
  );
}
