import { describe, expect, it } from 'vitest';
import type { Candidate } from '../../backend';
import { editableCopy, newCandidate } from './newCandidate';
import { editorHoldsWork, hasUnsavedChanges, keepTyped, reapplyTyped, withBase, withoutEmptyReferences } from './unsaved';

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

describe('a save refused because the card changed elsewhere', () => {
  const opened = editableCopy({ ...stored, version: 3 });

  it('sends the card as it was opened, without photos, beside the edited one', () => {
    const sent = withBase({ ...opened, firstName: 'אסתי' }, opened);
    expect(sent.version).toBe(3);
    expect(sent.base).toMatchObject({ firstName: 'אסתר', version: 3, photos: null });
    expect(sent.photos).toBeNull();
    expect(withBase(newCandidate(), null)).not.toHaveProperty('base');
  });

  it.each<[string, (c: Candidate) => Candidate, (c: Candidate) => Candidate, Partial<Candidate>, string[]]>([
    [
      'a status and a field changed there, a name typed here',
      (c) => ({ ...c, status: 'frozen', city: 'חיפה' }),
      (c) => ({ ...c, firstName: 'אסתי' }),
      { status: 'frozen', city: 'חיפה', firstName: 'אסתי' },
      ['city', 'status'],
    ],
    [
      'the same field changed on both sides keeps what was typed',
      (c) => ({ ...c, firstName: 'אסנת' }),
      (c) => ({ ...c, firstName: 'אסתי' }),
      { firstName: 'אסתי' },
      ['firstName'],
    ],
    [
      'references added there survive a save that did not touch them',
      (c) => ({ ...c, references: [...(c.references ?? []), { name: 'דוד', phone: '', note: '' }] }),
      (c) => ({ ...c, hobbies: 'שחמט' }),
      { hobbies: 'שחמט', references: [{ id: 1, name: 'רב כהן', phone: '050', note: 'רב' }, { name: 'דוד', phone: '', note: '' }] },
      ['references'],
    ],
    [
      'an emptied number typed here stays empty',
      (c) => ({ ...c, city: 'חיפה' }),
      (c) => ({ ...c, heightCm: null }),
      { heightCm: null, city: 'חיפה' },
      ['city'],
    ],
  ])('%s', (_, there, here, want, changed) => {
    const current = editableCopy({ ...there(editableCopy(stored)), version: 5, updatedAt: 'later' });
    const { card, changedElsewhere } = reapplyTyped(opened, here(editableCopy(opened)), current);
    expect(card).toMatchObject({ ...want, version: 5, updatedAt: 'later' });
    expect(changedElsewhere.sort()).toEqual(changed);
    expect(hasUnsavedChanges(current, card)).toBe(true);
  });
});
