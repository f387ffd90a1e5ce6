import { describe, expect, it } from 'vitest';
import { FILLER, messagesIn, sampleOf, type BackendMessage } from './backendMessages';
import { explainMessage, knownEntry } from './refusals';
import { makeT } from './t';

// The backend's sources, as text; its own tests raise texts nobody is shown.
const sources = Object.entries(
  import.meta.glob<string>(['../../../src/**/*.cpp', '../../../src/**/*.hpp', '!../../../src/**/*_test.cpp'], {
    query: '?raw',
    import: 'default',
    eager: true,
  }),
).map(([file, text]) => [file.replace(/^(\.\.\/)+/, ''), text] as const);

/**
 * Texts a user never meets in the page, and why. `where` is a file or folder; `sample` narrows
 * it to one text. A text composed elsewhere gives `example`, a real instance the table must know.
 */
const NEVER_SHOWN: Array<{ where: string; sample?: string; example?: string; reason: string }> = [
  { where: 'src/programs/', reason: 'command-line options: printed on the terminal before any page exists' },
  { where: 'src/shell/web/server.cpp', reason: 'the listening address and start-up of the browser mode: printed on the terminal' },
  { where: 'src/shell/gtk/gtk_shell.cpp', sample: 'cannot open display', reason: 'the window cannot start without a display; printed on the terminal' },
  { where: 'src/singleinstance/', reason: 'start-up guard against a second copy of the program: printed on the terminal' },
  { where: 'src/paths/', reason: 'finding the configuration folder at start-up: printed on the terminal' },
  { where: 'src/bridge/', reason: 'a malformed call from the page itself, a fault of the page; it still shows as "something went wrong" with details' },
  { where: 'src/ads/', reason: 'the banner feed fails quietly: the page keeps or hides the banner and shows no message' },
  ...['7table 7 is defined otherwise', '7unknown status "7" in 7', '7a text in 7 is longer than the program keeps', '77 77', '77 7 is missing', '7an id in 7 is out of range'].map(
    (sample) => ({
      where: 'src/backup/schema_check.cpp',
      sample,
      example: "backup's database is not one this program writes: trigger t is unknown",
      reason: 'the sentence begins with a named constant the walk cannot read: "backup\'s database is not one this program writes: "',
    }),
  ),
  { where: 'src/app/records.cpp', sample: 'page: missing', reason: 'the search page the page itself asks for is malformed: a fault of the page' },
  ...['page: limit must be 1 to 7', 'page: offset must not be negative'].map((sample) => ({
    where: 'src/candidate/json.cpp',
    sample,
    reason: 'the search page the page itself asks for is malformed: a fault of the page',
  })),
  ...['page: no column "7" to sort by', 'sort: no collator for Hebrew'].map((sample) => ({
    where: 'src/candidate/search_page.cpp',
    sample,
    reason: 'the sort the page asks for names no column, or the system lacks its collation: a fault of the page or the build',
  })),
  ...[
    'decisions.7: expected string or object',
    'decisions.7: expected skip, create or fill',
    'unknown field: 7',
    'more columns matched than the file has',
    'mapping: expected strings',
    'decisions: 7 is no row number',
    'fixes: expected {row, column, value}',
  ].map((sample) => ({ where: 'src/cardfile/import.cpp', sample, reason: 'the import dialog sent a malformed mapping or decision: a fault of the page' })),
  {
    where: 'src/backup/snapshot.cpp',
    sample: `${FILLER}: ${FILLER}`,
    example: 'backup: open copy: unable to open database file',
    reason: 'the prefix is passed in by the caller (a "backup: …" or "database check failed" step)',
  },
  {
    where: 'src/pdf/render.cpp',
    sample: `${FILLER} ${FILLER}: ${FILLER}`,
    example: 'open /home/u/exports/Dana Levi.pdf: Permission denied',
    reason: 'the file operation ("mkdir", "open", "write") is passed in by the caller',
  },
];

function neverShown(m: BackendMessage) {
  return NEVER_SHOWN.find((n) => m.file.startsWith(n.where) && (n.sample === undefined || n.sample === m.sample));
}

const messages = sources.flatMap(([file, text]) => messagesIn(file, text));

describe('reading the backend sources', () => {
  it.each([
    ['throw Error("database busy");', 'database busy'],
    ['throw Error(fmt::format("{} is marked married", name));', '7 is marked married'],
    ['throw Error("restore: cannot write " + name + " (is the disk full?)");', 'restore: cannot write 7 (is the disk full?)'],
    ['throw Error(Wrapped("mkdir " + dir.string(), std::strerror(errno)));', 'mkdir 7: 7'],
    ['throw TransportError(fmt::format("{} \\"{}\\": Timeout was reached", m, u));', '7 "7": Timeout was reached'],
    ['throw Error(std::string("restore: ") + e.what() + "; nothing was changed");', 'restore: 7; nothing was changed'],
    ['throw syncweb::JsonError("x: expected a list"\n    " of ads");', 'x: expected a list of ads'],
    ['  explicit LockError(std::string body) : Error("already locked on server"), Body(body) {}', 'already locked on server'],
  ])('%s', (source, sample) => {
    expect(messagesIn('x.cpp', source).map((m) => m.sample)).toEqual([sample]);
  });

  it('skips a text passed on from another error', () => {
    expect(messagesIn('x.cpp', 'throw Error(e.what()); throw LockError(a.body); throw DbError(e);')).toEqual([]);
    expect(sampleOf('message')).toBeNull();
  });

  it('finds the texts of every subsystem', () => {
    // A walk that found nothing would let the check below pass.
    const samples = new Set(messages.map((m) => m.sample));
    for (const s of ['sql: no rows in result set', 'photo too large', '7 is frozen and cannot enter meetings', 'database busy', 'not a readable backup (open: 7)', 'document longer than 7 pages']) {
      expect(samples, s).toContain(s);
    }
  });
});

describe('the table of known messages', () => {
  it('knows every text the backend can send to the page', () => {
    const missing = messages
      .filter((m) => !neverShown(m) && !knownEntry(m.sample))
      .map((m) => `\n  ${m.file}:${m.line}  ${JSON.stringify(m.sample)}`);
    expect(
      missing,
      `backend texts without an entry in frontend/src/i18n/refusals.ts ("${FILLER}" stands for a value known at run time):${missing.join('')}`,
    ).toEqual([]);
  });

  it('knows the real instances of texts composed from parts', () => {
    const unknown = NEVER_SHOWN.filter((n) => n.example && !knownEntry(n.example)).map((n) => n.example);
    expect(unknown).toEqual([]);
  });

  it('lists no exception that matches nothing any more', () => {
    const stale = NEVER_SHOWN.filter((n) => !messages.some((m) => neverShown(m) === n)).map((n) => `${n.where} ${n.sample ?? ''}`);
    expect(stale, 'entries of NEVER_SHOWN that no backend text uses').toEqual([]);
  });
});

describe('backend texts as shown', () => {
  const he = makeT('he');
  const en = makeT('en');
  it.each([
    [en, 'restore: not a readable backup (open: Unrecognized archive format); nothing was changed', 'nothing was changed: The backup file cannot be read'],
    [he, 'restore: not a readable backup (open: Unrecognized archive format); nothing was changed', 'ושום דבר לא השתנה: לא ניתן לקרוא את קובץ הגיבוי'],
    [he, 'no file to open in the export folder /home/u/.config/kelvarinth/exports', 'לא נמצא קובץ גיבוי בתיקיית הייצוא \u2066/home/u/.config/kelvarinth/exports\u2069'],
    [en, 'POST "http://site.example/lock.php": Operation timed out after 25005 milliseconds with 0 bytes received', 'did not answer in time'],
    [he, 'database busy', 'מסד הנתונים עסוק'],
    [en, 'document longer than 300 pages', 'longer than 300 pages'],
  ])('%#: %s', (t, message, expected) => {
    expect(explainMessage(message, t).text).toContain(expected);
  });

  it('keeps the system reason under details where it helps, and only there', () => {
    expect(explainMessage('open /data/photos/1.jpg: No space left on device', en)).toMatchObject({ known: true, details: 'open /data/photos/1.jpg: No space left on device' });
    expect(explainMessage('photo too large', en).details).toBe('');
    // A wrapper around a text the table does not know keeps the whole original.
    expect(explainMessage('restore: a fault nobody foresaw; nothing was changed', en)).toMatchObject({
      text: 'The backup was not restored, and nothing was changed: Something went wrong',
      details: 'restore: a fault nobody foresaw; nothing was changed',
    });
  });

  it.each([
    [he, 'משהו השתבש'],
    [en, 'Something went wrong'],
  ])('shows an unknown text as a sentence with the original under details', (t, sentence) => {
    expect(explainMessage('sqlite3_step: constraint failed', t)).toEqual({ text: sentence, details: 'sqlite3_step: constraint failed', known: false });
  });
});
