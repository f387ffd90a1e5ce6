import type { Language } from './i18n';

export type Theme = 'dark' | 'light' | 'system';

/** The view shown when the program starts. */
export type StartView = 'search' | 'today';

export interface StoredSettings {
  language?: Language;
  theme?: Theme;
  startView?: StartView;
}

export const SETTINGS_KEY = 'kelvarinth.settings';

const THEMES: readonly Theme[] = ['dark', 'light', 'system'];

type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** The browser's storage of this page, or nothing where it is refused. */
export function localStore(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

/** What the stored settings say; anything unreadable or out of range is ignored, not an error. */
export function readSettings(storage: KeyValueStorage | undefined): StoredSettings {
  try {
    const raw = storage?.getItem(SETTINGS_KEY);
    if (!raw) return {};
    const obj: unknown = JSON.parse(raw);
    if (!obj || typeof obj !== 'object') return {};
    const { language, theme, startView } = obj as Record<string, unknown>;
    const out: StoredSettings = {};
    if (language === 'he' || language === 'en') out.language = language;
    if (typeof theme === 'string' && (THEMES as readonly string[]).includes(theme)) out.theme = theme as Theme;
    if (startView === 'search' || startView === 'today') out.startView = startView;
    return out;
  } catch {
    return {};
  }
}

export function writeSettings(storage: KeyValueStorage | undefined, s: Required<StoredSettings>): void {
  try {
    storage?.setItem(SETTINGS_KEY, JSON.stringify({ language: s.language, theme: s.theme, startView: s.startView }));
  } catch {
    // A full or disabled storage only costs the preference on the next start.
  }
}

export function resolveTheme(theme: Theme, prefersLight: boolean): 'dark' | 'light' {
  if (theme === 'system') return prefersLight ? 'light' : 'dark';
  return theme;
}
