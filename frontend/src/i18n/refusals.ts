import { fill, isolate, type Translate } from './t';

// The backend's refusals that a user meets, in its own words; "name" is the card it is about.
const REFUSALS: Array<[RegExp, string]> = [
  [/^(?<name>.*) already has a wedding match$/, 'refusal.wedding_match'],
  [/^(?<name>.*) is marked married$/, 'refusal.married'],
  [/^(?<name>.*) is already in meetings with someone else$/, 'refusal.in_meetings'],
  [/^(?<name>.*) is frozen and cannot enter meetings$/, 'refusal.frozen'],
  [/^(?<name>.*) כבר נעול אצל שדכן אחר באתר$/, 'refusal.locked_on_site'],
  [/^cannot pair a candidate with themselves$/, 'refusal.self_pair'],
  [/^cannot cancel pair with status /, 'refusal.cannot_cancel'],
  [/^sql: no rows in result set$/, 'refusal.not_found'],
  [/^photo too large$/, 'refusal.photo_too_large'],
  [/^empty photo$/, 'refusal.photo_empty'],
  [/^unsupported image type$/, 'refusal.photo_type'],
  [/^(database|photos) not available$/, 'refusal.database'],
  [/^remote profile is newer$/, 'refusal.remote_newer'],
  [/^already locked on server$/, 'refusal.locked_on_server'],
  [/^earlier changes of these cards have not reached the web service yet/, 'refusal.outbox_waiting'],
  [/^missing api key$|^sync disabled or missing api key$/, 'sync.missing_key'],
  [/^sync not initialized$/, 'sync.unavailable'],
  // The built-in address of a build that was given no service lies under ".invalid".
  [/"https?:\/\/[^"/]*\.invalid[:/"]/, 'sync.no_service'],
  [/failed: HTTP 40[13]:/, 'sync.key_refused'],
  [/failed: HTTP (?<status>\d+)/, 'sync.service_error'],
  [/Couldn't resolve host|Could not resolve|Couldn't connect|Timeout was reached|Failure when receiving/, 'sync.unreachable'],
];

/** A known refusal in the interface's language; any other text is shown as it came. */
export function translateRefusal(message: string, t: Translate): string {
  for (const [pattern, key] of REFUSALS) {
    const m = pattern.exec(message);
    if (!m) continue;
    const groups = m.groups ?? {};
    return fill(t(key), { name: isolate((groups.name ?? '').trim()), status: groups.status ?? '' });
  }
  return message;
}

/** Every key a refusal can be shown through, for the dictionary test. */
export const REFUSAL_KEYS = REFUSALS.map(([, key]) => key);
