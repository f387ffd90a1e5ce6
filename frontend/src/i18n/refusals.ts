import { fill, isolate, type Translate } from './t';

/**
 * One known backend text: its pattern, the dictionary key of the sentence shown instead, and
 * whether the original stays reachable under "details" (a reason from the system, such as a
 * file error, that helps whoever looks after the computer).
 *
 * Named groups fill the sentence's slots: `name` (a card's name, isolated), `path` (a file or
 * folder, kept left to right), `status` and `n` (numbers), and `inner` (another backend text
 * wrapped inside this one, translated in its turn).
 */
type Known = [pattern: RegExp, key: string, showDetails?: 'details'];

// Order matters: the first pattern that matches wins, so the narrow ones come first.
const KNOWN: Known[] = [
  // The matchmaking work.
  [/^(?<name>.*) already has a wedding match$/, 'refusal.wedding_match'],
  [/^(?<name>.*) is marked married$/, 'refusal.married'],
  [/^(?<name>.*) is already in meetings with someone else$/, 'refusal.in_meetings'],
  [/^(?<name>.*) is frozen and cannot enter meetings$/, 'refusal.frozen'],
  [/^(?<name>.*) כבר נעול אצל שדכן אחר באתר$/, 'refusal.locked_on_site'],
  [/^already locked on server$/, 'refusal.locked_on_site_unnamed'],
  [/^remote profile is newer$/, 'refusal.site_newer'],
  [/^cannot pair a candidate with themselves$/, 'refusal.self_pair'],
  [/^cannot cancel pair with status /, 'refusal.cannot_cancel'],
  [/^sql: no rows in result set$/, 'refusal.not_found'],
  [/^this card was changed elsewhere since you opened it$/, 'refusal.card_changed'],
  [/^this meeting was changed elsewhere since you opened it$/, 'refusal.meeting_changed'],
  [/^this meeting was deleted elsewhere$/, 'refusal.meeting_gone'],
  [/^this match no longer exists$/, 'refusal.match_gone'],
  [/^this match has already ended$/, 'refusal.match_ended'],

  // Limits and hostile files: before the general backup and photo entries below.
  [/^photo cannot be read: /, 'refusal.photo_unreadable'],
  [/^unsupported address$/, 'refusal.unsupported_address'],
  [/^a search takes at most 32 words$/, 'refusal.search_words'],
  [/^the field "(?<name>[^"]+)" is longer than 64 KiB$/, 'refusal.field_too_long'],
  [/^the card is longer than 1 MiB$/, 'refusal.card_too_long'],
  [/^argument \d+: text is not valid UTF-8$/, 'refusal.invalid_text'],
  [/^the backup file is too large for this disk$/, 'refusal.backup_too_large_for_disk'],
  [/^backup: cannot (?:write in|make) the folder (?<name>.+?)(?: \(.*\)|: .*)$/, 'refusal.backup_folder'],
  [/^backup's database is not one this program writes: /, 'refusal.backup_not_ours'],
  [/^backup holds a file larger than the program writes: |^the manifest is larger than a backup's manifest can be$|^backup is damaged: .* is larger than its manifest says$/, 'refusal.backup_oversized'],
  [/^backup holds a photo the program would not take: (?<name>\S+)/, 'refusal.backup_photo'],

  // Photos.
  [/^photo too large$|^download: larger than \d+ bytes$/, 'refusal.photo_too_large'],
  [/^empty photo$/, 'refusal.photo_empty'],
  [/^unsupported image type$|^not an image$/, 'refusal.photo_type'],
  [/^illegal base64 data at input byte \d+$/, 'refusal.photo_damaged'],
  [/^display copy in (?<path>.*): /s, 'refusal.photo_copy', 'details'],

  // Backups. A failed restore says whether anything changed, then why.
  [/^restore: (?<inner>.*); nothing was changed$/s, 'backup.failed_unchanged'],
  [/^restore: (?<inner>.*); the data was put back as it was$/s, 'backup.failed_put_back'],
  [/^restore: an earlier restore is unfinished/, 'backup.unfinished'],
  [/^restore: no such backup file$/, 'backup.no_file'],
  [/^restore: cannot write .* \(is the disk full\?\)$/, 'backup.disk_full', 'details'],
  [/^restore: /, 'backup.restore_failed', 'details'],
  [/^no file to open in the export folder (?<path>.*)$/s, 'backup.none_in_folder'],
  [/^not a readable backup \(/, 'backup.unreadable_file', 'details'],
  [/^not a backup \(|^unsafe (path|entry) in backup: |^unexpected file in backup: /, 'backup.not_ours', 'details'],
  [/^backup is (damaged|incomplete): /, 'backup.damaged', 'details'],
  [/^backup is from a newer version of the program|^backup's database cannot be opened by this version: /, 'backup.newer', 'details'],
  [/^backup: the program is closing$/, 'backup.closing'],
  [/^backup: the written archive does not read back$/, 'backup.verify_failed'],
  [/^backup: .* changed while it was copied$/, 'backup.changed'],
  [/^export backup: /, 'backup.export_failed', 'details'],
  [/^(backup|sha256): /, 'backup.write_failed', 'details'],

  [/^invalid date range$/, 'refusal.date_range'],
  [/^no meetings between these dates$/, 'refusal.no_meetings_in_range'],
  [/^meeting has no date and time$/, 'refusal.meeting_no_time'],
  [/^waiting days must be between 1 and 365$/, 'refusal.waiting_days'],
  [/^invalid time stamp$/, 'refusal.time_stamp'],

  // The database.
  [/^(database|photos) not available$/, 'refusal.database'],
  [/^remote profile is newer$/, 'refusal.remote_newer'],
  [/^already locked on server$/, 'refusal.locked_on_server'],
  [/^earlier changes of these cards have not reached the web service yet/, 'refusal.outbox_waiting'],
  [/^database busy$|^database (table )?is locked$/, 'db.busy'],
  [/^database check failed: |^database disk image is malformed$|^file is not a database$/, 'db.damaged', 'details'],
  [/^migrate( alter)?: /, 'db.migrate', 'details'],
  [/^database or disk is full$|No space left on device/, 'file.disk_full', 'details'],
  [/^attempt to write a readonly database$/, 'db.read_only', 'details'],

  // Sync with the website.
  [/^missing api key$|^sync disabled or missing api key$/, 'sync.missing_key'],
  [/^sync not initialized$/, 'sync.unavailable'],
  // The built-in address of a build that was given no service lies under ".invalid".
  [/"https?:\/\/[^"/]*\.invalid[:/"]/, 'sync.no_service'],
  [/failed: HTTP 40[13]:/, 'sync.key_refused'],
  [/failed: HTTP (?<status>\d+)|^download HTTP (?<status2>\d+)$/, 'sync.service_error'],
  [/^\S+ "[^"]*": (Timeout was reached|Operation timed out)/, 'sync.timeout', 'details'],
  [/^not a date: (?<name>.*)$/s, 'refusal.import_date'],
  [/^not a gender: (?<name>.*)$/s, 'refusal.import_gender'],
  [/^not a height: (?<name>.*)$/s, 'refusal.import_height'],
  [/^not a whole number: (?<name>.*)$/s, 'refusal.import_number'],
  [/^no name$/, 'refusal.import_no_name'],
  [/^two columns are matched to (?<name>.*)$/, 'refusal.import_two_columns'],
  [/^no column is matched to a name$/, 'refusal.import_no_name_column'],
  [/^unsupported file type: (?<name>.*)$/, 'refusal.import_file_type'],
  [/^unreadable spreadsheet: /, 'refusal.import_unreadable'],
  [/^(empty file|the file has no rows)$/, 'refusal.import_empty'],
  [/^an import is already running$/, 'refusal.import_running'],
  [/^import cancelled$/, 'refusal.import_cancelled'],
  [/^nothing to undo$/, 'refusal.import_nothing_to_undo'],
  [/^only the last import can be undone$/, 'refusal.import_not_last'],
  [/^a card of this import is in a match$/, 'refusal.import_in_match'],
  [/^row (?<name>\d+): the card to fill is not one of its possible duplicates$/, 'refusal.import_fill_target'],
  [/^cannot write spreadsheet: (?<name>.*)$/, 'refusal.spreadsheet_write'],
  [/Couldn't resolve host|Could not resolve|Couldn't connect|Timeout was reached|Failure when receiving/, 'sync.unreachable'],
  [/^\S+ "[^"]*": |^http client: /, 'sync.unreachable', 'details'],
  [/^download: cannot write (?<path>.*)$/s, 'file.write', 'details'],

  // Data that arrived in a shape the program does not read: a site's answer, a settings file.
  [/: expected (text|a whole number|true or false|an object|a list|object|string|integer|boolean|array)(, got .*)?$|^JSON nested deeper than \d+ levels$/s, 'data.unexpected', 'details'],

  // Documents.
  [/^document longer than (?<n>\d+) pages$/, 'pdf.too_long'],
  [/^no usable font/, 'pdf.no_font'],
  [/^(pdf: |regex: )|^html document without an html element$|^page has no room for content$/, 'pdf.failed', 'details'],

  // Files and folders, and opening them.
  [/^(export|configuration) folder not available$/, 'file.no_folder'],
  [/^invalid file name$/, 'file.bad_name'],
  [/^export folder has no free file name for /, 'file.no_free_name'],
  [/^(open|write|close|mkdir|rename|flock|read|sync|chmod|staging file in|photo) (?<path>.+?): /s, 'file.access', 'details'],
  [/^unsupported address$|^exec: "[^"]*": /, 'file.cannot_open', 'details'],
  [/^app not ready$/, 'app.not_ready'],
  [/^file dialog failed$/, 'file.dialog_failed'],
];

/** A backend text as the user is shown it. */
export interface Explained {
  /** The sentence in the interface's language. */
  text: string;
  /** The original text, offered behind "details"; empty when the sentence says it all. */
  details: string;
  /** Whether the table knew the text (or at least its outer part). */
  known: boolean;
}

function slots(groups: Record<string, string | undefined>, t: Translate): { values: Record<string, string>; unknownInside: boolean } {
  const values: Record<string, string> = {
    name: isolate((groups.name ?? '').trim()),
    // A path reads left to right even inside a right-to-left sentence.
    path: `\u2066${groups.path ?? ''}\u2069`,
    status: groups.status ?? groups.status2 ?? '',
    n: groups.n ?? '',
  };
  let unknownInside = false;
  if (groups.inner !== undefined) {
    const inner = explainMessage(groups.inner, t);
    values.inner = inner.text;
    unknownInside = !inner.known || inner.details !== '';
  }
  return { values, unknownInside };
}

/** The entry of the table a text matches, if any: what the coverage test asks. */
export function knownEntry(message: string): Known | undefined {
  return KNOWN.find(([pattern]) => pattern.test(message));
}

/**
 * A backend text in the interface's language. A text the table does not know becomes "something
 * went wrong", with the original under details: raw English is never the whole message.
 */
export function explainMessage(message: string, t: Translate): Explained {
  const entry = knownEntry(message);
  if (!entry) return { text: t('error.unknown'), details: message, known: false };
  const [pattern, key, showDetails] = entry;
  const { values, unknownInside } = slots(pattern.exec(message)?.groups ?? {}, t);
  return { text: fill(t(key), values), details: showDetails || unknownInside ? message : '', known: true };
}

/** A backend text as one line of plain text: the sentence, and the original only when unknown. */
export function translateRefusal(message: string, t: Translate): string {
  const shown = explainMessage(message, t);
  return shown.known ? shown.text : `${shown.text} (${shown.details})`;
}

/** Every key a backend text can be shown through, for the dictionary test. */
export const REFUSAL_KEYS = [...KNOWN.map(([, key]) => key), 'error.unknown'];
