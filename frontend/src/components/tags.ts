const SEPARATORS = /[,/،]+/;

/** The chips of a multi-value field: pieces between runs of ",", "/" and the Arabic comma. */
export function splitTags(value: string | null | undefined): string[] {
  if (!value) return [];
  return value
    .split(SEPARATORS)
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

export function joinTags(tags: readonly string[]): string {
  return tags.join(', ');
}

/**
 * The field's value after the typed text is offered as a tag, or null when nothing changes.
 * The typed text is appended whole, so "a/b" typed at once stays as typed until the next edit.
 */
export function addTag(value: string, typed: string): string | null {
  const text = typed.trim().replace(/,$/, '').trim();
  if (text === '') return null;
  const tags = splitTags(value);
  const lower = text.toLocaleLowerCase();
  if (tags.some((tag) => tag.toLocaleLowerCase() === lower)) return null;
  return joinTags([...tags, text]);
}

export function removeTag(value: string, index: number): string {
  const tags = splitTags(value);
  tags.splice(index, 1);
  return joinTags(tags);
}
