import { describe, expect, it } from 'vitest';
import { addTag, joinTags, removeTag, splitTags } from './tags';

describe('splitTags', () => {
  it.each([
    ['', []],
    ['ספרדי/תימני', ['ספרדי', 'תימני']],
    [' a , b,,c / d ، e ', ['a', 'b', 'c', 'd', 'e']],
    [',/،', []],
    ['חב״ד, גור', ['חב״ד', 'גור']],
  ])('%j', (value, tags) => {
    expect(splitTags(value)).toEqual(tags);
  });
});

describe('adding and removing tags', () => {
  it('keeps a value typed with slashes until a chip changes, then rewrites it with commas', () => {
    const typed = addTag('', 'ספרדי/תימני');
    expect(typed).toBe('ספרדי/תימני');
    expect(splitTags(typed!)).toEqual(['ספרדי', 'תימני']);
    expect(removeTag(typed!, 0)).toBe('תימני');
    expect(addTag(typed!, 'מרוקאי')).toBe('ספרדי, תימני, מרוקאי');
  });

  it('drops a trailing comma and surrounding spaces', () => {
    expect(addTag('a', '  b, ')).toBe('a, b');
    expect(addTag('a', 'b,')).toBe('a, b');
  });

  it('changes nothing for blank text or a tag already present in another case', () => {
    expect(addTag('litvish, gur', 'Litvish')).toBeNull();
    expect(addTag('a', '   ')).toBeNull();
    expect(addTag('a', ',')).toBeNull();
  });

  it('joins with comma and space', () => {
    expect(joinTags(['a', 'b'])).toBe('a, b');
    expect(removeTag('a, b, c', 1)).toBe('a, c');
    expect(removeTag('a', 0)).toBe('');
  });
});
