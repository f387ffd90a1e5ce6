import { useEffect } from 'react';
import type { Photo } from '../backend';
import type { Translate } from '../i18n';
import { lightboxPhoto, wrapIndex } from './lightbox';

interface Props {
  t: Translate;
  photos: Photo[] | null | undefined;
  index: number;
  onIndexChange: (index: number) => void;
  onClose: () => void;
}

export function PhotoLightbox({ t, photos, index, onIndexChange, onClose }: Props) {
  const shown = lightboxPhoto(photos, index);
  const count = photos?.length ?? 0;
  const at = Math.min(index, count - 1);
  const next = () => onIndexChange(wrapIndex(at + 1, count));
  const prev = () => onIndexChange(wrapIndex(at - 1, count));

  useEffect(() => {
    if (!shown) return;
    // The arrows follow the right-to-left reading order: left moves forward.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
      else if (e.key === 'ArrowLeft') next();
      else if (e.key === 'ArrowRight') prev();
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  if (!shown) return null;
  return (
    <div
      className="lightbox"
      role="dialog"
      aria-modal="true"
      aria-label={t('Photos')}
      tabIndex={-1}
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && e.target === e.currentTarget) onClose();
      }}
    >
      <img src={shown.dataUrl} alt={shown.filename} onClick={(e) => e.stopPropagation()} />
      <button type="button" className="lb-close" aria-label={t('Close')} onClick={onClose}>
        ×
      </button>
      {count > 1 ? (
        <>
          <button type="button" className="lb-prev" aria-label={t('Previous')} onClick={prev}>
            ‹
          </button>
          <button type="button" className="lb-next" aria-label={t('Next')} onClick={next}>
            ›
          </button>
          <div className="lb-counter">
            {at + 1} / {count}
          </div>
        </>
      ) : null}
    </div>
  );
}
