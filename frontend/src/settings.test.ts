import { describe, expect, it } from 'vitest';
import { readSettings, resolveTheme, SETTINGS_KEY, writeSettings } from './settings';

function memoryStorage(initial?: string) {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(SETTINGS_KEY, initial);
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

describe('stored settings', () => {
  it.each([
    ['{"language":"en","theme":"light"}', { language: 'en', theme: 'light' }],
    ['{"language":"fr","theme":"pink"}', {}],
    ['{"theme":"system"}', { theme: 'system' }],
    ['not json', {}],
    ['null', {}],
    ['[1]', {}],
    ['{"startView":"today"}', { startView: 'today' }],
    ['{"startView":"dashboard"}', {}],
  ])('%s', (raw, expected) => {
    expect(readSettings(memoryStorage(raw))).toEqual(expected);
  });

  it('round-trips language, theme and the start view only', () => {
    const s = memoryStorage();
    writeSettings(s, { language: 'en', theme: 'system', startView: 'today' });
    expect(JSON.parse(s.data.get(SETTINGS_KEY)!)).toEqual({ language: 'en', theme: 'system', startView: 'today' });
    expect(readSettings(s)).toEqual({ language: 'en', theme: 'system', startView: 'today' });
  });

  it('resolves "system" from the colour-scheme preference', () => {
    expect(resolveTheme('system', true)).toBe('light');
    expect(resolveTheme('system', false)).toBe('dark');
    expect(resolveTheme('dark', true)).toBe('dark');
  });
});
