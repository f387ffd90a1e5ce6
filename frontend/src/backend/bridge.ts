// The programs serve /runtime.js, which defines window.kelvarinth before the page's own script
// runs. Reaching it lazily keeps this module importable where no runtime exists (tests).

type BoundCall = (...args: unknown[]) => Promise<unknown>;

export interface KelvarinthRuntime {
  main: { App: Record<string, BoundCall> };
  runtime: {
    WindowSetDarkTheme(): Promise<unknown> | void;
    WindowSetLightTheme(): Promise<unknown> | void;
    WindowSetSystemDefaultTheme(): Promise<unknown> | void;
  };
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

export async function call<T>(op: string, ...args: unknown[]): Promise<T> {
  const fn = runtimeObject().main?.App?.[op];
  if (typeof fn !== 'function') throw new Error(`unknown operation: ${op}`);
  return (await fn(...args)) as T;
}

export type WindowTheme = 'dark' | 'light' | 'system';

/** Switches the window frame's theme; a browser without a frame simply ignores it. */
export async function setWindowTheme(theme: WindowTheme): Promise<void> {
  const rt = runtimeObject().runtime;
  if (theme === 'dark') await rt.WindowSetDarkTheme();
  else if (theme === 'light') await rt.WindowSetLightTheme();
  else await rt.WindowSetSystemDefaultTheme();
}

/** The text a failed call shows to the user: its message when it has one, else its text form. */
export function errorText(err: unknown): string {
  if (err && typeof err === 'object' && 'message' in err) {
    const m = (err as { message: unknown }).message;
    if (typeof m === 'string') return m;
  }
  return String(err);
}
