// The programs serve /runtime.js, which defines window.kelvarinth before the page's own script
// runs. Reaching it lazily keeps this module importable where no runtime exists (tests).

type BoundCall = (...args: unknown[]) => Promise<unknown>;

export interface KelvarinthRuntime {
  main: { App: Record<string, BoundCall> };
  /** A photo's display copy as an address the page can show, and its release when the picture goes. */
  photos?: {
    source(id: number, size: string, version: string): Promise<string>;
    release(url: string): void;
  };
  runtime: {
    WindowSetDarkTheme(): Promise<unknown> | void;
    WindowSetLightTheme(): Promise<unknown> | void;
    WindowSetSystemDefaultTheme(): Promise<unknown> | void;
    /** Only the desktop window has these: it asks the page before closing while they hold. */
    WindowGuardClose?(): Promise<unknown> | void;
    WindowAllowClose?(): Promise<unknown> | void;
    WindowSetRightToLeft?(): Promise<unknown> | void;
    WindowSetLeftToRight?(): Promise<unknown> | void;
  };
  /** Set by the page; the desktop window calls it when closing was held back. */
  onCloseRequested?: () => void;
  /** Set by the page; the desktop window calls it when the system switches light and dark. */
  onSystemThemeChanged?: (dark: unknown) => void;
}

declare global {
  interface Window {
    kelvarinth?: KelvarinthRuntime;
  }
}

function runtimeObject(): KelvarinthRuntime {
  const rt = globalThis.window?.kelvarinth;
  if (!rt) throw new Error('backend runtime not loaded');
  return rt;
}

async function invoke(op: string, args: unknown[]): Promise<unknown> {
  const fn = runtimeObject().main?.App?.[op];
  if (typeof fn !== 'function') throw new Error(`unknown operation: ${op}`);
  return await fn(...args);
}

// Calls the page is sure to make when it starts, asked for while the rest of its script is still
// loading: the first identical call takes the answer (once), so the data and the script arrive
// together instead of one after the other. An answer nobody took within a while is dropped.
const EARLY_ANSWER_KEPT_MS = 10_000;
const earlyAnswers = new Map<string, Promise<unknown>>();
let askingEarly = false;

function callKey(op: string, args: unknown[]): string {
  return `${op}\u0000${JSON.stringify(args)}`;
}

/** Runs `ask`; the calls it makes are sent now and kept for the first identical call after it. */
export function askEarly(ask: () => void): void {
  askingEarly = true;
  try {
    ask();
  } finally {
    askingEarly = false;
  }
}

export function call<T>(op: string, ...args: unknown[]): Promise<T> {
  if (askingEarly) {
    const key = callKey(op, args);
    const answer = invoke(op, args);
    answer.catch(() => {}); // the call that takes it sees the failure
    earlyAnswers.set(key, answer);
    setTimeout(() => {
      if (earlyAnswers.get(key) === answer) earlyAnswers.delete(key);
    }, EARLY_ANSWER_KEPT_MS);
    return answer as Promise<T>;
  }
  if (earlyAnswers.size > 0) {
    const key = callKey(op, args);
    const answer = earlyAnswers.get(key);
    if (answer) {
      earlyAnswers.delete(key);
      return answer as Promise<T>;
    }
  }
  return invoke(op, args) as Promise<T>;
}

/** The two display copies of a photo: a tile of a strip, and the viewer's full window. */
export type PhotoSize = 'tile' | 'viewer';

/** An address that shows the photo at that size (the stored file name keeps one address one picture). */
export function photoSource(id: number, size: PhotoSize, filename: string): Promise<string> {
  const photos = globalThis.window?.kelvarinth?.photos;
  if (!photos) return Promise.reject(new Error('backend runtime not loaded'));
  return photos.source(id, size, filename);
}

export function releasePhotoSource(url: string): void {
  globalThis.window?.kelvarinth?.photos?.release(url);
}

export type WindowTheme = 'dark' | 'light' | 'system';

/** Switches the window frame's theme; a browser without a frame simply ignores it. */
export async function setWindowTheme(theme: WindowTheme): Promise<void> {
  const rt = runtimeObject().runtime;
  if (theme === 'dark') await rt.WindowSetDarkTheme();
  else if (theme === 'light') await rt.WindowSetLightTheme();
  else await rt.WindowSetSystemDefaultTheme();
}

/** Lays out what the window frame draws for the page (a select's pop-up list) in its direction. */
export function setWindowDirection(dir: 'rtl' | 'ltr'): void {
  const rt = globalThis.window?.kelvarinth?.runtime;
  const fn = dir === 'rtl' ? rt?.WindowSetRightToLeft : rt?.WindowSetLeftToRight;
  if (fn) void Promise.resolve(fn()).catch(() => {});
}

/**
 * Holds the window open while the page has work that closing would lose: the desktop window
 * then calls `onClose` instead of closing, and a browser asks before leaving the page.
 */
export function guardClose(on: boolean, onClose: () => void): () => void {
  const rt = globalThis.window?.kelvarinth;
  if (!on || !rt) return () => {};
  rt.onCloseRequested = onClose;
  void Promise.resolve(rt.runtime.WindowGuardClose?.()).catch(() => {});
  const beforeUnload = (e: BeforeUnloadEvent) => e.preventDefault();
  window.addEventListener('beforeunload', beforeUnload);
  return () => {
    window.removeEventListener('beforeunload', beforeUnload);
    void Promise.resolve(rt.runtime.WindowAllowClose?.()).catch(() => {});
  };
}

/** The text a failed call shows to the user: its message when it has one, else its text form. */
export function errorText(err: unknown): string {
  if (err && typeof err === 'object' && 'message' in err) {
    const m = (err as { message: unknown }).message;
    if (typeof m === 'string') return m;
  }
  return String(err);
}
