import type { FieldOptions } from '../backend';

/** The nine pick lists, by id, with the values offered before any card holds one. */
export const BUILTIN_OPTIONS: Record<string, readonly string[]> = {
  edah: [
    'אשכנזי', 'ספרדי', 'תימני', 'מרוקאי', 'עיראקי', 'פרסי', 'תוניסאי', 'לובית', 'אלג׳יראי', 'מצרי', 'סורי',
    'תורכי', 'בוכרי', 'גרוזיני', 'אתיופי', 'הודי', 'חלבי', 'כורדי', 'תימני־בלדי', 'מעורב', 'אחר',
  ],
  kehillah: [
    'ליטאי', 'חסידי', 'חב״ד', 'ברסלב', 'גור', 'בעלז', 'ויז׳ניץ', 'סאטמר', 'צאנז', 'קרלין', 'סלונים', 'דע״ה',
    'ציוני דתי', 'ממלכתי דתי', 'חרדי מודרני', 'קהילה מקומית', 'אחר',
  ],
  religiosity: [
    'חרדי', 'חרדי מודרני', 'דתי לאומי', 'דתי לאומי־תורני', 'דתי לייט', 'מסורתי', 'מסורתי־דתי', 'חוזר בתשובה',
    'חילוני', 'אחר',
  ],
  style: [
    'חרדי ליטאי', 'חרדי חסידי', 'חרדי ספרדי', 'חרדי מודרני', 'דתי לאומי', 'דתי לאומי חרד״ל', 'דתי לייט', 'מסורתי',
    'ישיבתי', 'תיכוניסט', 'אחר',
  ],
  school: [
    'ישיבה קטנה', 'ישיבה גדולה', 'ישיבת הסדר', 'ישיבה גבוהה', 'כולל', 'אולפנה', 'סמינר', 'תיכון דתי',
    'תיכון ממלכתי', 'מכללה', 'אוניברסיטה', 'אחר',
  ],
  education: [
    'תיכון', 'בגרות מלאה', 'ישיבה / סמינר', 'תעודת הוראה', 'הנדסאי', 'תואר ראשון', 'תואר שני', 'דוקטורט',
    'לימודי קודש', 'אחר',
  ],
  occupation: [
    'לומד / אברך', 'מורה', 'רב / מלמד', 'עובד הייטק', 'מהנדס', 'מתכנת', 'רופא', 'אחות', 'עורך דין', 'רואה חשבון',
    'פסיכולוג', 'עובד סוציאלי', 'סוחר', 'עצמאי', 'עובד ציבור', 'נהג', 'טבח', 'גרפיקאי', 'מזכירה', 'סטודנט', 'אחר',
  ],
  city: [
    'ירושלים', 'בני ברק', 'תל אביב', 'חיפה', 'פתח תקווה', 'אשדוד', 'אשקלון', 'ראשון לציון', 'רחובות', 'נתניה',
    'חולון', 'בת ים', 'באר שבע', 'מודיעין', 'מודיעין עילית', 'בית שמש', 'ביתר עילית', 'אלעד', 'עמנואל', 'רכסים',
    'צפת', 'טבריה', 'עפולה', 'קריית גת', 'קריית ספר', 'אופקים', 'נתיבות', 'שדרות', 'כרמיאל', 'נהריה', 'חדרה',
    'כפר סבא', 'רעננה', 'הרצליה', 'גבעתיים', 'רמת גן', 'אריאל', 'מעלה אדומים', 'גוש עציון', 'יישוב ביהודה ושומרון',
    'חו״ל', 'אחר',
  ],
  appearance: ['מראה נאה', 'מראה נעים', 'גבוה', 'בינוני', 'נמוך יחסית', 'שיער כהה', 'שיער בהיר', 'משקפיים', 'אחר'],
};

export const OPTION_LIST_IDS = Object.keys(BUILTIN_OPTIONS);

/**
 * Built-in values first, then the stored ones that are new: trimmed, blanks dropped, and a value
 * that differs from one already listed only in case is left out.
 */
export function mergeOptions(builtin: readonly string[], stored: readonly unknown[] | null | undefined): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  const push = (raw: unknown) => {
    if (typeof raw !== 'string') return;
    const v = raw.trim();
    if (v === '') return;
    const key = v.toLocaleLowerCase();
    if (seen.has(key)) return;
    seen.add(key);
    out.push(v);
  };
  builtin.forEach(push);
  (stored ?? []).forEach(push);
  return out;
}

export function optionListId(prefix: string, id: string): string {
  return `${prefix}-${id}`;
}

export function buildOptionLists(options: FieldOptions | null | undefined): Record<string, string[]> {
  const lists: Record<string, string[]> = {};
  for (const id of OPTION_LIST_IDS) {
    const stored = options && Array.isArray(options[id]) ? options[id] : [];
    lists[id] = mergeOptions(BUILTIN_OPTIONS[id], stored);
  }
  return lists;
}
