import type { Translate } from '../../i18n';

/** The side-by-side comparison; filled in with the matching work. */
export function CompareView({ t, onBack }: { t: Translate; onBack: () => void }) {
  return (
    <div className="view">
      <button type="button" className="btn" onClick={onBack}>
        ← {t('Back')}
      </button>
      <div className="panel muted">{t('No compare data')}</div>
    </div>
  );
}
