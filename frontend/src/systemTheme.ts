// What the system asks for when the theme is "System", and word when that changes. In the
// desktop window the frame answers: the page's own media query there follows the frame's
// theme, which the page itself sets, and would only echo the last choice back. In a browser the
// media query is the system's answer.

type Listener = (prefersLight: boolean) => void;

interface SystemThemeRuntime {
  WindowSystemPrefersDark?(): Promise<unknown>;
}

let frameAnswer: boolean | null = null;

function mediaQuery(): MediaQueryList | undefined {
  return globalThis.window?.matchMedia?.('(prefers-color-scheme: light)');
}

/** Whether the system prefers light colours, as far as is known now. */
export function systemPrefersLight(): boolean {
  return frameAnswer ?? mediaQuery()?.matches ?? false;
}

/** Calls `onChange` whenever the system's preference changes; returns the way to stop. */
export function watchSystemTheme(onChange: Listener): () => void {
  const rt = globalThis.window?.kelvarinth;
  const frame = rt?.runtime as SystemThemeRuntime | undefined;
  if (rt && typeof frame?.WindowSystemPrefersDark === 'function') {
    let live = true;
    const take = (dark: unknown) => {
      if (!live || typeof dark !== 'boolean') return;
      frameAnswer = !dark;
      onChange(!dark);
    };
    rt.onSystemThemeChanged = take;
    frame
      .WindowSystemPrefersDark()
      .then(take)
      .catch(() => {});
    return () => {
      live = false;
      if (rt.onSystemThemeChanged === take) rt.onSystemThemeChanged = undefined;
    };
  }
  const mq = mediaQuery();
  if (!mq) return () => {};
  const listener = (e: MediaQueryListEvent) => onChange(e.matches);
  mq.addEventListener('change', listener);
  return () => mq.removeEventListener('change', listener);
}
