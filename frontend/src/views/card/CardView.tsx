import { useState } from 'react';
import { FileDown, Pencil, Snowflake, Sun, Trash2 } from 'lucide-react';
import type { Candidate } from '../../backend';
import type { Translate } from '../../i18n';
import { PhotoLightbox } from '../../components/PhotoLightbox';
import { effectiveAge, fullName, genderLabelKey, isFromWeb, statusClass, statusLabelKey } from '../../components/status';
import { SuggestionsPanel, type SuggestionsPanelProps } from './SuggestionsPanel';

interface Props {
  t: Translate;
  card: Candidate | null;
  onEdit: (card: Candidate) => void;
  onDelete: (id: number) => void;
  onExportPDF: (id: number) => void;
  onFreeze: (id: number) => void;
  onUnfreeze: (id: number) => void;
  suggestions: Omit<SuggestionsPanelProps, 't' | 'card'>;
}

/** One candidate's card beside the partners suggested for it. */
export function CardView({ t, card, onEdit, onDelete, onExportPDF, onFreeze, onUnfreeze, suggestions }: Props) {
  const [photoIndex, setPhotoIndex] = useState(-1);
  if (!card) return <div className="view muted">{t('Loading…')}</div>;
  const age = effectiveAge(card);
  const photos = card.photos ?? [];
  const refs = card.references ?? [];
  // Each value keeps its own direction, so a Hebrew town or community reads right in English too.
  const line = [
    t(genderLabelKey(card.gender)),
    `${t('Age')} ${age || '—'}`,
    ...(card.hebrewBirthLabel ? [card.hebrewBirthLabel] : []),
    card.city || '—',
    card.community || '—',
    ...(card.kehillah ? [card.kehillah] : []),
  ].map((part, i) => (
    <span key={i}>
      {i > 0 ? ' · ' : null}
      <bdi>{part}</bdi>
    </span>
  ));
  return (
    <div className="view card-view">
      <div className="view-header">
        <div>
          <h1>
            <bdi>{fullName(card) || `#${card.id}`}</bdi>
          </h1>
          <div className="muted card-line">{line}</div>
          <div>
            {t('Status:')} <span className={statusClass(card.status)}>{t(statusLabelKey(card.status))}</span>
          </div>
          {isFromWeb(card) ? <div className="web">{t('From website')}</div> : null}
        </div>
        <div className="actions">
          <button type="button" className="btn danger" onClick={() => onDelete(card.id)}>
            <Trash2 size={16} /> {t('Delete card')}
          </button>
          <button type="button" className="btn" onClick={() => onEdit(card)}>
            <Pencil size={16} /> {t('Edit')}
          </button>
          <button type="button" className="btn" onClick={() => onExportPDF(card.id)}>
            <FileDown size={16} /> {t('Export PDF')}
          </button>
          {card.status !== 'frozen' ? (
            <button type="button" className="btn" onClick={() => onFreeze(card.id)}>
              <Snowflake size={16} /> {t('Freeze')}
            </button>
          ) : (
            <button type="button" className="btn" onClick={() => onUnfreeze(card.id)}>
              <Sun size={16} /> {t('Unfreeze')}
            </button>
          )}
        </div>
      </div>
      <div className="card-columns">
        <section className="panel details">
          <h2>{t('Details')}</h2>
          <dl>
            <dt>{t('Phone:')}</dt>
            <dd>
              <bdi dir="ltr">{card.phone || '—'}</bdi>
            </dd>
            <dt>{t('Occupation:')}</dt>
            <dd>
              <bdi>{card.occupation || '—'}</bdi>
            </dd>
            <dt>{t('Education:')}</dt>
            <dd>
              <bdi>{card.education || '—'}</bdi>
            </dd>
            <dt>{t('Height:')}</dt>
            <dd>{card.heightCm ? `${card.heightCm} ${t('cm')}` : '—'}</dd>
            <dt>{t('Style:')}</dt>
            <dd>
              <bdi>{card.style || '—'}</bdi>
            </dd>
          </dl>
          {photos.length > 0 ? (
            <>
              <h3>{t('Photos')}</h3>
              <div className="photos small">
                {photos.map((p, i) => (
                  <button key={p.id} type="button" className="thumb-btn" aria-label={`${t('Photos')} ${i + 1}`} onClick={() => setPhotoIndex(i)}>
                    <img className="thumb80" src={p.dataUrl} alt="" />
                  </button>
                ))}
              </div>
            </>
          ) : null}
          {card.shadchanNotes ? (
            <>
              <h3>{t('Shadchan notes')}</h3>
              <p className="pre" dir="auto">
                {card.shadchanNotes}
              </p>
            </>
          ) : null}
          {card.privateNotes ? (
            <>
              <h3>{t('Private notes')}</h3>
              <p className="pre private" dir="auto">
                {card.privateNotes}
              </p>
            </>
          ) : null}
          {refs.length > 0 ? (
            <>
              <h3>{t('References')}</h3>
              {refs.map((r, i) => (
                <div key={r.id ?? i}>
                  <bdi>{r.name}</bdi> · <bdi dir="ltr">{r.phone}</bdi> · <bdi>{r.note}</bdi>
                </div>
              ))}
            </>
          ) : null}
        </section>
        <SuggestionsPanel t={t} card={card} {...suggestions} />
      </div>
      <PhotoLightbox t={t} photos={photos} index={photoIndex} onIndexChange={setPhotoIndex} onClose={() => setPhotoIndex(-1)} />
    </div>
  );
}
