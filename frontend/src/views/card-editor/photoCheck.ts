/** The backend refuses larger photos; checking first saves sending megabytes to be refused. */
export const MAX_PHOTO_BYTES = 8 * 1024 * 1024;

/** How many leading bytes `photoProblem` needs to recognise an image. */
export const SNIFF_BYTES = 12;

/** Each problem is the dictionary key of its message, which follows the file's name. */
export type PhotoProblem =
  | 'is larger than 8 MB and was not added'
  | 'is not an image (JPEG, PNG, WebP or GIF) and was not added'
  | 'is empty and was not added'
  | 'is damaged and cannot be shown; it was not added';

function startsWith(head: Uint8Array, bytes: number[], at = 0): boolean {
  return bytes.every((b, i) => head[at + i] === b);
}

// The four kinds the card and its documents can show, recognised by content, not by name: a
// renamed text file would otherwise be stored and never shown.
function isImage(head: Uint8Array): boolean {
  return (
    startsWith(head, [0xff, 0xd8, 0xff]) ||
    startsWith(head, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]) ||
    startsWith(head, [0x47, 0x49, 0x46, 0x38]) ||
    (startsWith(head, [0x52, 0x49, 0x46, 0x46]) && startsWith(head, [0x57, 0x45, 0x42, 0x50], 8))
  );
}

/** Why a chosen file cannot be a photo (a dictionary key), or null when it can be sent. */
export function photoProblem(size: number, head: Uint8Array): PhotoProblem | null {
  if (size === 0) return 'is empty and was not added';
  if (size > MAX_PHOTO_BYTES) return 'is larger than 8 MB and was not added';
  if (!isImage(head)) return 'is not an image (JPEG, PNG, WebP or GIF) and was not added';
  return null;
}

/**
 * Whether the file really is a picture: the right first bytes before garbage are not one, and
 * would be stored as a broken tile. The browser decodes it, as it will to show it.
 */
export async function decodesAsImage(file: Blob): Promise<boolean> {
  if (typeof globalThis.createImageBitmap !== 'function') return true;
  try {
    const bitmap = await globalThis.createImageBitmap(file);
    bitmap.close();
    return true;
  } catch {
    return false;
  }
}

/** The file's first bytes, enough for `photoProblem`. */
export async function readHead(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.slice(0, SNIFF_BYTES).arrayBuffer());
}
