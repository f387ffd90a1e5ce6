import { describe, expect, it } from 'vitest';
import { MAX_PHOTO_BYTES, photoProblem, readHead } from './photoCheck';

const TOO_LARGE = 'is larger than 8 MB and was not added';
const NOT_IMAGE = 'is not an image (JPEG, PNG, WebP or GIF) and was not added';

const bytes = (...b: number[]) => new Uint8Array([...b, ...new Array(12).fill(0)].slice(0, 12));
const ascii = (s: string) => new Uint8Array([...s].map((c) => c.charCodeAt(0)));

describe('photo checks before upload', () => {
  it.each<[string, number, Uint8Array, string | null]>([
    ['a JPEG', 1000, bytes(0xff, 0xd8, 0xff, 0xe0), null],
    ['a PNG', 1000, bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a), null],
    ['a GIF', 1000, ascii('GIF89a\0\0\0\0\0\0'), null],
    ['a WebP', 1000, ascii('RIFF\x10\0\0\0WEBP'), null],
    ['a RIFF that is not WebP', 1000, ascii('RIFF\x10\0\0\0WAVE'), NOT_IMAGE],
    ['text named .jpg', 1000, ascii('hello world!'), NOT_IMAGE],
    ['a PDF', 1000, ascii('%PDF-1.7\n%\xe2\xe3'), NOT_IMAGE],
    ['exactly 8 MiB', MAX_PHOTO_BYTES, bytes(0xff, 0xd8, 0xff), null],
    ['one byte over 8 MiB', MAX_PHOTO_BYTES + 1, bytes(0xff, 0xd8, 0xff), TOO_LARGE],
    ['an empty file', 0, new Uint8Array(), 'is empty and was not added'],
  ])('%s', (_, size, head, problem) => {
    expect(photoProblem(size, head)).toBe(problem);
  });

  it('reads only the first bytes of a file', async () => {
    const file = new Blob([new Uint8Array([0xff, 0xd8, 0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])]);
    const head = await readHead(file);
    expect(head.length).toBe(12);
    expect(photoProblem(file.size, head)).toBeNull();
  });
});
