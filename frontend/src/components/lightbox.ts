import type { Photo } from '../backend';

/** The photo the viewer shows, or null while it is closed or has nothing to show. */
export function lightboxPhoto(photos: Photo[] | null | undefined, index: number): Photo | null {
  if (index < 0 || !photos || photos.length === 0) return null;
  const p = photos[Math.min(index, photos.length - 1)];
  return p ?? null;
}

export function wrapIndex(i: number, count: number): number {
  if (count <= 0) return 0;
  return ((i % count) + count) % count;
}
