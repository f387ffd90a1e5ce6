import { useEffect, useState, type MouseEvent } from 'react';
import { ImageOff } from 'lucide-react';
import { photoSource, releasePhotoSource, type Photo, type PhotoSize } from '../backend';
import type { Translate } from '../i18n';

interface Props {
  t: Translate;
  photo: Photo;
  /** The display copy to show: a tile in a strip (the default), or the viewer's large one. */
  size?: PhotoSize;
  className?: string;
  /** Empty when a labelled button around the photo names it already. */
  alt?: string;
  onClick?: (e: MouseEvent) => void;
}

type Source = { src: string | null; failed: boolean };

/**
 * The address of a photo's display copy while the component shows it. The page never holds
 * the stored photo: it asks the backend for the copy of the size it draws.
 */
function usePhotoSource(photo: Photo, size: PhotoSize): Source {
  const [source, setSource] = useState<Source>({ src: null, failed: false });
  useEffect(() => {
    let live = true;
    let held: string | null = null;
    setSource({ src: null, failed: false });
    photoSource(photo.id, size, photo.filename).then(
      (url) => {
        if (!live) {
          releasePhotoSource(url);
          return;
        }
        held = url;
        setSource({ src: url, failed: false });
      },
      () => {
        if (live) setSource({ src: null, failed: true });
      },
    );
    return () => {
      live = false;
      if (held) releasePhotoSource(held);
    };
  }, [photo.id, photo.filename, size]);
  return source;
}

/**
 * A photo; one that cannot be shown (missing or undecodable) becomes a placeholder tile of
 * the same size instead of its alt text spilling over the buttons around it.
 */
export function PhotoImg({ t, photo, size = 'tile', className, alt, onClick }: Props) {
  const { src, failed } = usePhotoSource(photo, size);
  const [broken, setBroken] = useState(false);
  useEffect(() => setBroken(false), [src]);
  if (broken || failed || !photo.id) {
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
  if (!src) return <div className={`${className ?? ''} photo-loading`} aria-hidden="true" />;
  return <img className={className} src={src} alt={alt ?? photo.filename} onClick={onClick} onError={() => setBroken(true)} />;
}
