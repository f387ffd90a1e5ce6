// Reads the texts the backend's C++ sources give their errors, so that a test can hold each one
// against the page's table of known messages. Only the test uses this.

/** A text the backend can fail with, as a sample: every part filled in at run time reads "7". */
export interface BackendMessage {
  file: string;
  line: number;
  sample: string;
}

/** What stands in for a value known only at run time (a name, a path, a number, a reason). */
export const FILLER = '7';

// An error type raised with a text of its own: `throw Error(...)`, `throw syncweb::JsonError(...)`,
// and the fixed texts of subclasses (`: Error("...")` in a constructor).
const RAISE = /\bthrow\s+((?:\w+::)*\w*Error|NotFound|\w+)\s*\(|:\s*Error\s*\(\s*(?=")/g;

/** The text between the bracket at `open` and the one closing it, skipping literals. */
function bracketed(src: string, open: number): string {
  let depth = 0;
  for (let i = open; i < src.length; i++) {
    const c = src[i];
    if (c === '"' || c === "'") {
      i = endOfLiteral(src, i);
      continue;
    }
    if (c === '(') depth++;
    else if (c === ')' && --depth === 0) return src.slice(open + 1, i);
  }
  return src.slice(open + 1);
}

function endOfLiteral(src: string, start: number): number {
  const quote = src[start];
  for (let i = start + 1; i < src.length; i++) {
    if (src[i] === '\\') i++;
    else if (src[i] === quote) return i;
  }
  return src.length;
}

/** Splits at commas and `+` on the outermost level of an argument list. */
function topLevel(expr: string, sep: ',' | '+'): string[] {
  const parts: string[] = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < expr.length; i++) {
    const c = expr[i];
    if (c === '"' || c === "'") i = endOfLiteral(expr, i);
    else if (c === '(' || c === '{' || c === '[') depth++;
    else if (c === ')' || c === '}' || c === ']') depth--;
    else if (c === sep && depth === 0) {
      parts.push(expr.slice(from, i));
      from = i + 1;
    }
  }
  parts.push(expr.slice(from));
  return parts.map((p) => p.trim());
}

const C_ESCAPES: Record<string, string> = { n: '\n', t: '\t', '"': '"', "'": "'", '\\': '\\' };

/** Adjacent literals ("a" "b") as one text, or null when the expression is not only literals. */
function literal(expr: string): string | null {
  const m = /^(?:std::string(?:_view)?\s*\(\s*)?((?:"(?:\\.|[^"\\])*"\s*)+)\)?$/.exec(expr.trim());
  if (!m) return null;
  return [...m[1].matchAll(/"((?:\\.|[^"\\])*)"/g)]
    .map((q) => q[1].replace(/\\(.)/g, (_, c: string) => C_ESCAPES[c] ?? c))
    .join('');
}

/**
 * The text an expression builds, with `FILLER` for what only the running program knows; null
 * when no part of it is written in the source (the text of another error passed on).
 */
export function sampleOf(expr: string): string | null {
  const e = expr.trim();
  const call = /^(?:fmt::format|Wrapped)\s*\(/.exec(e);
  if (call) {
    const args = topLevel(bracketed(e, call[0].length - 1), ',');
    if (e.startsWith('Wrapped')) return `${sampleOf(args[0]) ?? FILLER}: ${sampleOf(args[1] ?? '') ?? FILLER}`;
    const format = literal(args[0]);
    return format === null ? null : format.replace(/\{[^{}]*\}/g, FILLER);
  }
  const parts = topLevel(e, '+');
  const texts = parts.map((p) => literal(p) ?? (/^(?:fmt::format|Wrapped)\s*\(/.test(p) ? sampleOf(p) : null));
  if (texts.every((x) => x === null)) return null;
  return texts.map((x) => x ?? FILLER).join('');
}

/** Every text one source file raises, where a text is written there. */
export function messagesIn(file: string, source: string): BackendMessage[] {
  const found: BackendMessage[] = [];
  const lineAt = (i: number) => source.slice(0, i).split('\n').length;
  for (const m of source.matchAll(RAISE)) {
    const open = source.indexOf('(', m.index! + m[0].length - 1);
    const args = topLevel(bracketed(source, open), ',');
    const sample = sampleOf(args[0] ?? '');
    if (sample !== null) found.push({ file, line: lineAt(m.index!), sample });
  }
  return found;
}
