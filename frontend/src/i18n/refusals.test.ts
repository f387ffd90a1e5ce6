import { describe, expect, it } from 'vitest';
import { translateRefusal } from './refusals';
import { makeT } from './t';

describe('backend refusals', () => {
  const he = makeT('he');
  const en = makeT('en');
  it.each([
    [he, 'שרה לוי is already in meetings with someone else', 'שרה לוי', 'כבר בפגישות עם מישהו אחר'],
    [en, 'שרה לוי is frozen and cannot enter meetings', 'שרה לוי', 'is frozen and cannot enter meetings'],
    [en, 'דוד כבר נעול אצל שדכן אחר באתר', 'דוד', 'already locked by another matchmaker'],
    [he, 'sql: no rows in result set', '', 'הרשומה לא נמצאה'],
    [en, 'photo too large', '', 'too large (8 MB at most)'],
    [en, 'missing api key', '', 'no access key'],
    [he, 'GET "https://sync.kelvarinth.invalid/api/profiles": Couldn\'t resolve host name', '', 'לא הוגדרה כתובת אתר'],
    [en, 'GET "https://example.org/api": Couldn\'t connect to server', '', 'could not be reached'],
    [en, 'pull failed: HTTP 500: oops', '', 'error (HTTP 500)'],
    [he, 'no meetings between these dates', '', 'אין פגישות'],
    [he, 'waiting days must be between 1 and 365', '', 'בין 1 ל־365'],
    [en, 'the field "shadchanNotes" is longer than 64 KiB', 'shadchanNotes', 'is too long (64 KB at most)'],
    [he, 'backup: cannot write in the folder /media/usb/backups (Read-only file system)', '/media/usb/backups', 'אי אפשר לכתוב בתיקייה'],
    [en, 'backup: cannot make the folder /x/backups: File exists', '/x/backups', 'cannot be written to'],
    [en, 'argument 2: text is not valid UTF-8', '', 'characters that are not valid'],
    [en, "backup's database is not one this program writes: trigger t is unknown", '', 'not written by this program'],
    [he, 'backup holds a photo the program would not take: photos/1/a.jpg (unsupported image type)', 'photos/1/a.jpg', 'אינה תמונה קריאה'],
    [en, 'backup is damaged: sync.json is larger than its manifest says', '', 'larger than this program writes'],
  ])('%#: %s', (t, message, name, expected) => {
    const shown = translateRefusal(message, t);
    expect(shown).toContain(expected);
    // The name keeps its own direction inside the sentence.
    if (name) expect(shown).toContain(`\u2068${name}\u2069`);
  });

  it('puts any other text behind a sentence of its own', () => {
    expect(translateRefusal('constraint failed', en)).toBe('Something went wrong (constraint failed)');
  });
});
