import { useState } from 'react';
import { ImageOff } from 'lucide-react';
import type { Photo } from '../backend';
import type { Translate } from '../i18n';

interface Props {
  t: Translate;
  photo: Photo;
  className?: string;
  /** Empty when a labelled button around the photo names it already. */
  alt?: string;
  onClick?: () => void;
}

/**
 * A photo thumbnail; one that cannot be shown (missing or undecodable) becomes a placeholder
 * tile of the same size instead of its alt text spilling over the buttons around it.
 */
export function PhotoImg({ t, photo, className, alt, onClick }: Props) {
  const [broken, setBroken] = useState(false);
  if (broken || !photo.dataUrl) {
    return (
      <div
        className={`${className ?? ''} photo-missing`}
        role="img"
        aria-label={alt === '' ? undefined : t('The photo cannot be shown')}
        aria-hidden={alt === '' ? true : undefined}
        title={photo.filename}
      >
        <ImageOff size={24} aria-hidden="true" />
      </div>
    );
  }
  return <img className={className} src={photo.dataUrl} alt={alt ?? photo.filename} onClick={onClick} onError={() => setBroken(true)} />;
}
