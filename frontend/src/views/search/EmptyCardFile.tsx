import { UserPlus } from 'lucide-react';
import type { Translate } from '../../i18n';

/** The first run's search: nothing on file yet, and the two ways cards arrive. */
export function EmptyCardFile({ t, onNewCard }: { t: Translate; onNewCard: () => void }) {
  return (
    <div className="empty-state" data-testid="empty-card-file">
      <h2>{t('empty.title')}</h2>
      <p>{t('empty.new_card')}</p>
      <button type="button" className="btn primary" onClick={onNewCard}>
        <UserPlus size={16} /> {t('New card')}
      </button>
      <p className="muted">{t('empty.from_site')}</p>
    </div>
  );
}
