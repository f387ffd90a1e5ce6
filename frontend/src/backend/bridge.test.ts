import { afterEach, describe, expect, it, vi } from 'vitest';
import { App, errorText, setWindowTheme } from '.';
import { askEarly } from './bridge';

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

describe('calls asked early', () => {
  afterEach(() => vi.useRealTimers());

  it('gives the one early answer to the first identical call and asks again after it', async () => {
    const asked: unknown[][] = [];
    let n = 0;
    installRuntime({
      GetCandidate: async (...args) => {
        asked.push(args);
        return { id: args[0], n: ++n };
      },
    });
    askEarly(() => void App.GetCandidate(5));
    expect(asked).toEqual([[5]]);
    await expect(App.GetCandidate(6)).resolves.toEqual({ id: 6, n: 2 }); // other arguments: asked now
    await expect(App.GetCandidate(5)).resolves.toEqual({ id: 5, n: 1 }); // the early answer
    await expect(App.GetCandidate(5)).resolves.toEqual({ id: 5, n: 3 }); // taken once only
    expect(asked).toEqual([[5], [6], [5]]);
  });

  it('hands a failed early call to the one who takes it', async () => {
    installRuntime({ DatabaseStatus: () => Promise.reject('database is locked') });
    askEarly(() => void App.DatabaseStatus());
    const err = await App.DatabaseStatus().catch((e) => e);
    expect(errorText(err)).toBe('database is locked');
  });

  it('drops an answer nobody took, so a late call sees the data of its own time', async () => {
    vi.useFakeTimers();
    let n = 0;
    installRuntime({ AppInfo: async () => ({ n: ++n }) });
    askEarly(() => void App.AppInfo());
    await vi.advanceTimersByTimeAsync(11_000);
    await expect(App.AppInfo()).resolves.toEqual({ n: 2 });
  });
});
