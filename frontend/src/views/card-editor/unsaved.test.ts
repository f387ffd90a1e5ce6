import { describe, expect, it } from 'vitest';
import type { Candidate } from '../../backend';
import { editableCopy, newCandidate } from './newCandidate';
import { editorHoldsWork, hasUnsavedChanges, keepTyped, withoutEmptyReferences } from './unsaved';

const stored: Candidate = {
  ...newCandidate(),
  id: 7,
  firstName: 'אסתר',
  heightCm: 165,
  status: 'active',
  references: [{ id: 1, name: 'רב כהן', phone: '050', note: 'רב' }],
  photos: [{ id: 3, candidateId: 7, filename: 'a.jpg', sortOrder: 0 }],
  updatedAt: '2026-01-01T00:00:00Z',
  hebrewAge: 26,
};

describe('unsaved changes', () => {
  it.each<[string, (c: Candidate) => Candidate, boolean]>([
    ['nothing touched', (c) => c, false],
    ['a name typed', (c) => ({ ...c, firstName: 'אסתי' }), true],
    ['a number emptied', (c) => ({ ...c, heightCm: null }), true],
    ['an empty reference row added', (c) => ({ ...c, references: [...(c.references ?? []), { name: ' ', phone: '', note: '' }] }), false],
    ['a reference row filled', (c) => ({ ...c, references: [...(c.references ?? []), { name: 'דוד', phone: '', note: '' }] }), true],
    ['a reference removed', (c) => ({ ...c, references: [] }), true],
    ['a photo added by the backend', (c) => ({ ...c, photos: [] }), false],
    ['a text typed and typed back', (c) => ({ ...c, firstName: 'אסתר' }), false],
  ])('%s', (_, change, dirty) => {
    const original = editableCopy(stored);
    expect(hasUnsavedChanges(original, change(editableCopy(stored)))).toBe(dirty);
  });

  it('treats an emptied number on a new card as the zero it is stored as', () => {
    const fresh = newCandidate();
    expect(hasUnsavedChanges(fresh, { ...fresh, siblingsCount: null, references: null })).toBe(false);
    expect(hasUnsavedChanges(fresh, { ...fresh, firstName: 'x' })).toBe(true);
  });

  it('counts text that cannot be stored yet as work, until the editor is let go', () => {
    // "31/02/1993" typed over a stored birth date leaves the card itself unchanged.
    const original = editableCopy(stored);
    expect(editorHoldsWork(original, editableCopy(stored), 1)).toBe(true);
    expect(editorHoldsWork(original, editableCopy(stored), 0)).toBe(false);
    expect(editorHoldsWork(null, editableCopy(stored), 1)).toBe(false);
  });

  it('keeps what was typed when the backend changes the stored card', () => {
    const typed = { ...editableCopy(stored), firstName: 'אסתי' };
    const frozen = { ...stored, status: 'frozen', photos: [], updatedAt: 'later' };
    const merged = keepTyped(typed, frozen);
    expect(merged).toMatchObject({ firstName: 'אסתי', status: 'frozen', photos: [], updatedAt: 'later' });
    expect(hasUnsavedChanges(editableCopy(frozen), merged)).toBe(true);
  });

  it('saves no empty reference rows', () => {
    const card = { ...stored, references: [{ name: '', phone: ' ', note: '' }, { name: 'דוד', phone: '', note: '' }] };
    expect(withoutEmptyReferences(card).references).toEqual([{ name: 'דוד', phone: '', note: '' }]);
  });
});
