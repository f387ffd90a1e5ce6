import { useEffect, useRef } from 'react';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import type { Photo } from '../backend';
import type { Translate } from '../i18n';
import { lightboxPhoto, wrapIndex } from './lightbox';
import { PhotoImg } from './PhotoImg';
import { useDialogFocus } from './useDialogFocus';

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
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box, onClose, { shown: shown !== null });

  useEffect(() => {
    if (!shown) return;
    // The arrows follow the reading order: in Hebrew left moves forward, in English right does.
    // Escape is the focus trap's.
    const onKey = (e: KeyboardEvent) => {
      const rtl = document.documentElement.dir !== 'ltr';
      if (e.key === 'ArrowLeft') (rtl ? next : prev)();
      else if (e.key === 'ArrowRight') (rtl ? prev : next)();
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  if (!shown) return null;
  return (
    <div
      ref={box}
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
      <PhotoImg t={t} photo={shown} size="viewer" className="lb-photo" onClick={(e) => e.stopPropagation()} />
      <button type="button" className="lb-close" aria-label={t('Close')} onClick={onClose}>
        ×
      </button>
      {count > 1 ? (
        <>
          {/* Previous stands where reading starts and points there; both turn round in Hebrew. */}
          <button type="button" className="lb-prev" aria-label={t('Previous')} onClick={prev}>
            <ChevronLeft className="dir-flip" size={28} aria-hidden="true" />
          </button>
          <button type="button" className="lb-next" aria-label={t('Next')} onClick={next}>
            <ChevronRight className="dir-flip" size={28} aria-hidden="true" />
          </button>
          <div className="lb-counter">
            {at + 1} / {count}
          </div>
        </>
      ) : null}
    </div>
  );
}
