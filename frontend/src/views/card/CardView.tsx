import { useState, type ReactNode } from 'react';
import { FileDown, Pencil, Snowflake, Sun, Trash2 } from 'lucide-react';
import type { Candidate } from '../../backend';
import type { Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { PhotoLightbox } from '../../components/PhotoLightbox';
import { PhotoImg } from '../../components/PhotoImg';
import { effectiveAge, fullName, genderLabelKey, isFromWeb, statusClass, statusLabelKey } from '../../components/status';
import { SuggestionsPanel, type SuggestionsPanelProps } from './SuggestionsPanel';

interface Props {
  t: Translate;
  card: Candidate | null;
  onEdit: (card: Candidate) => void;
  onDelete: (id: number) => Promise<void> | void;
  onExportPDF: (id: number) => Promise<void> | void;
  onFreeze: (id: number) => Promise<void> | void;
  onUnfreeze: (id: number) => Promise<void> | void;
  /** Where the last export went, under the header. */
  exportNotice?: ReactNode;
  suggestions: Omit<SuggestionsPanelProps, 't' | 'card'>;
}

/** One candidate's card beside the partners suggested for it. */
export function CardView({ t, card, onEdit, onDelete, onExportPDF, onFreeze, onUnfreeze, exportNotice, suggestions }: Props) {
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
          <AsyncButton className="btn danger" icon={<Trash2 size={16} />} onRun={() => onDelete(card.id)}>
            {t('Delete card')}
          </AsyncButton>
          <button type="button" className="btn" onClick={() => onEdit(card)}>
            <Pencil size={16} /> {t('Edit')}
          </button>
          <AsyncButton className="btn" icon={<FileDown size={16} />} onRun={() => onExportPDF(card.id)}>
            {t('Export PDF')}
          </AsyncButton>
          {card.status !== 'frozen' ? (
            <AsyncButton className="btn" icon={<Snowflake size={16} />} onRun={() => onFreeze(card.id)}>
              {t('Freeze')}
            </AsyncButton>
          ) : (
            <AsyncButton className="btn" icon={<Sun size={16} />} onRun={() => onUnfreeze(card.id)}>
              {t('Unfreeze')}
            </AsyncButton>
          )}
        </div>
      </div>
      {exportNotice}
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
                    <PhotoImg t={t} className="thumb80" photo={p} alt="" />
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
