import type { Translate } from '../../i18n';

/** One pair's meetings; filled in with the meetings work. */
export function MeetingsView({ t, onBack }: { t: Translate; onBack: () => void }) {
  return (
    <div className="view">
      <button type="button" className="btn" onClick={onBack}>
        ← {t('Back')}
      </button>
      <div className="panel muted">{t('No pair selected')}</div>
    </div>
  );
}
