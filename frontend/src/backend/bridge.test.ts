import { afterEach, describe, expect, it } from 'vitest';
import { App, errorText, setWindowTheme } from '.';

function installRuntime(app: Record<string, (...args: unknown[]) => Promise<unknown>>, themes: string[] = []) {
  const runtime = {
    WindowSetDarkTheme: async () => void themes.push('dark'),
    WindowSetLightTheme: async () => void themes.push('light'),
    WindowSetSystemDefaultTheme: async () => void themes.push('system'),
  };
  (globalThis as { window?: unknown }).window = { kelvarinth: { main: { App: app }, runtime } };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe('the typed bridge', () => {
  it('passes the arguments in order and resolves with the result', async () => {
    const seen: unknown[][] = [];
    installRuntime({
      RejectPair: async (...args) => {
        seen.push(args);
        return { id: 9, status: 'rejected' };
      },
    });
    await expect(App.RejectPair(1, 2, 'פער גיל', '')).resolves.toEqual({ id: 9, status: 'rejected' });
    expect(seen).toEqual([[1, 2, 'פער גיל', '']]);
  });

  it('rejects with the backend message whether it comes as text or as an Error', async () => {
    installRuntime({
      GetCandidate: () => Promise.reject('sql: no rows in result set'),
      DeleteCandidate: () => Promise.reject(new Error('database is locked')),
    });
    const a = await App.GetCandidate(5).catch((e) => e);
    const b = await App.DeleteCandidate(5).catch((e) => e);
    expect(errorText(a)).toBe('sql: no rows in result set');
    expect(errorText(b)).toBe('database is locked');
  });

  it('fails clearly when the runtime or the operation is missing', async () => {
    await expect(App.AppInfo()).rejects.toThrow('backend runtime not loaded');
    installRuntime({});
    await expect(App.AppInfo()).rejects.toThrow('unknown operation: AppInfo');
  });

  it('routes the window theme to the frame', async () => {
    const themes: string[] = [];
    installRuntime({}, themes);
    await setWindowTheme('light');
    await setWindowTheme('dark');
    await setWindowTheme('system');
    expect(themes).toEqual(['light', 'dark', 'system']);
  });
});
